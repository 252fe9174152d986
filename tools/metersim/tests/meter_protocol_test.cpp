// The simulator answers the eight exchanges on its pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "metersim_process.h"
#include "raw_line.h"

namespace {

using metersim_test::Bytes;
using metersim_test::RawLine;
using metersim_test::Request;
using talvik::testing::MeterSimProcess;

// Gives an empty directory of this process's own. Anything left under the same name and process id
// is deleted first, so old files cannot satisfy a test.
std::filesystem::path TempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("metersim_" + name + "_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MeterProtocol, ParameterAnswerCarriesValueAndSum) {
  MeterSimProcess sim;
  RawLine line(sim.DevicePath());
  // ReadParameter 9 at address 0, sum 3E; the energy unit 1.0 = 3F800000,
  // answered from address 1: 23+01+05+09+80+3F+0D = 0x1FE -> FE.
  const Bytes answer = line.Ask({0x23, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x0D});
  EXPECT_EQ(answer, (Bytes{0x23, 0x01, 0x05, 0x09, 0x00, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0x0D}));
  // The serial number 40123 = 1.2244...*2^15: 471CBB00.
  const Bytes serial = line.Ask(Request(1, 5, 0, 0, 0));
  ASSERT_EQ(serial.size(), 11u);
  EXPECT_EQ(metersim_test::Value(serial), 0x471CBB00u);
  EXPECT_EQ(serial[9], metersim_test::Sum(serial));
}

TEST(MeterProtocol, BadSumAndGarbageAreSkipped) {
  MeterSimProcess sim;
  RawLine line(sim.DevicePath());
  Bytes bad = Request(1, 5, 3, 0, 0);
  // One flipped bit makes the sum wrong in an otherwise valid request: 23+01+05+03+0D = 0x39
  // becomes 0x38.
  bad[9] ^= 0x01;
  line.Write(bad);
  // A spoilt request is met with silence, not with an error frame, so the whole 300 ms must pass
  // without a byte.
  EXPECT_TRUE(line.ReadFor(300).empty());
  // XON, XOFF and CR must pass the raw line untouched, and a frame right
  // after noise is still found.
  Bytes noisy = {0x11, 0x13, 0x0D, 0x23, 0x00};
  const Bytes frame = Request(1, 5, 3, 0, 0);
  noisy.insert(noisy.end(), frame.begin(), frame.end());
  const Bytes a = line.Ask(noisy);
  ASSERT_EQ(a.size(), 11u);
  EXPECT_EQ(metersim_test::RealValue(a), 25.0f);  // reporting day
}

TEST(MeterProtocol, ClockSetThenReadAndTicks) {
  MeterSimProcess sim;
  RawLine line(sim.DevicePath());
  // 2011-04-08 14:05:07; the stamp 1104081405 is 41CEF1FD.
  const Bytes set = line.Ask(Request(1, 0, 7, 0, 1104081405u));
  EXPECT_EQ(set, (Bytes{0x23, 0x01, 0x00, 0x07, 0x00, 0xFD, 0xF1, 0xCE, 0x41, 0x35, 0x0D}));
  const Bytes read = line.Ask(Request(1, 1, 0, 0, 0));
  ASSERT_EQ(read.size(), 11u);
  EXPECT_EQ(metersim_test::Value(read), 1104081405u);
  // The clock may tick between the two exchanges, so 8 is accepted as well as 7.
  EXPECT_GE(read[3], 7);
  EXPECT_LE(read[3], 8);
  EXPECT_EQ(read[9], metersim_test::Sum(read));

  // Two seconds before the new year 2011 the clock runs into 2011-01-01 00:00.
  line.Ask(Request(1, 0, 58, 0, 1012312359u));
  // 2.1 s is just over the two seconds left, so the carry runs through every field: 1012312359
  // with 58 s becomes 1101010000 with 0 or 1 s.
  usleep(2100 * 1000);
  const Bytes later = line.Ask(Request(1, 1, 0, 0, 0));
  ASSERT_EQ(later.size(), 11u);
  EXPECT_EQ(metersim_test::Value(later), 1101010000u);
  EXPECT_LE(later[3], 1);
}

TEST(MeterProtocol, ArchiveModelValues) {
  MeterSimProcess sim;
  RawLine line(sim.DevicePath());
  // kind goes out as byte 4: in the rows below 0 is an hour, 1 a day, 2 a month and 3 an
  // integrator. The stamp is YYMMDDhhmm, so 1103020500 means 2 March 2011 at 05:00. The day, month
  // and integrator rows ask at 23:00.
  struct Case {
    std::uint8_t code, item, kind;
    std::uint32_t stamp;
    double expected;
  };
  // Worked out from the formulas in README.md.
  const Case cases[] = {
      {11, 9, 0, 1103020500u, 69.25},        // T1 at hour 5: 68 + 5/4
      {11, 0, 0, 1103020500u, 13.25},        // M1 at hour 5: 12 + 5/4
      {11, 13, 0, 1103021700u, 0.6328125},   // P1 at hour 17: 0.5 + 17/128
      {11, 10, 1, 1103022300u, 40.25},       // daily T2 on the 2nd: 40 + 2/8
      {12, 5, 0, 1103020400u, 10000},        // B1 of a normal hour
      {12, 5, 0, 1103020500u, 7500},         // B1 of hour 5
      {12, 8, 0, 1103020500u, 9000},         // Tc of hour 5
      {12, 17, 0, 1103020500u, 4096},        // abnormal word of hour 5: bit 12
      {12, 17, 0, 1103021700u, 2097154},     // hour 17: bits 1 and 21
      {12, 17, 0, 1103021600u, 0},           // other hours are clean
      {12, 5, 1, 1103022300u, 235000},       // daily B1
      {12, 5, 2, 1103252300u, 7285000},      // March 2011: 31 days * 235000
      {12, 5, 3, 1103022300u, 958565000},    // integrator B1: 4079 days * 235000
      {12, 0, 3, 1103022300u, 122370000},    // integrator M1: 4079 days * 30000
  };
  for (const Case& c : cases) {
    const Bytes a = line.Ask(Request(1, c.code, c.item, c.kind, c.stamp));
    // ASSERT leaves the test on a short answer, since Sum() and the indexing below need all 11
    // bytes.
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[9], metersim_test::Sum(a));
    EXPECT_EQ(a[3], c.item);
    EXPECT_EQ(a[4], c.kind);
    // Code 11 answers with the bits of a float and code 12 with an unsigned integer. The expected
    // reals are exact binary fractions, such as 0.5 + 17/128, so comparing for equality works.
    if (c.code == 11) EXPECT_EQ(metersim_test::RealValue(a), static_cast<float>(c.expected)) << int(c.item);
    else EXPECT_EQ(metersim_test::Value(a), static_cast<std::uint32_t>(c.expected)) << int(c.item);
  }
}

TEST(MeterProtocol, OverridesFromOptionsAndFile) {
  const auto dir = TempDir("overrides");
  {
    // The inner block closes the file, and so flushes it, before the simulator is started on it.
    std::ofstream cfg(dir / "meter.cfg");
    cfg << "# a test meter\n"
           "counter 24 4096\n"
           "current 4 nan\n"
           "integrator 1103022300 4 123456\n"
           "\n";
  }
  // An archive entry gives kind, stamp, item and value, with "*" for any stamp: the request for
  // 1201152300 below gets 71.5 although no entry names that hour.
  MeterSimProcess sim({"--config", (dir / "meter.cfg").string(), "--set", "param 10 10000", "--set",
                       "archive 0 1103020500 17 268435456", "--set", "archive 1 * 9 71.5"});
  RawLine line(sim.DevicePath());
  EXPECT_EQ(metersim_test::Value(line.Ask(Request(1, 5, 10, 0, 0))), 0x461C4000u);  // 10000.0
  EXPECT_EQ(metersim_test::Value(line.Ask(Request(1, 8, 24, 0, 0))), 4096u);
  // NaN compares unequal even to itself, so equality could not test this.
  EXPECT_TRUE(std::isnan(metersim_test::RealValue(line.Ask(Request(1, 4, 4, 0, 0)))));
  EXPECT_EQ(metersim_test::Value(line.Ask(Request(1, 12, 4, 3, 1103022300u))), 123456u);
  EXPECT_EQ(metersim_test::Value(line.Ask(Request(1, 12, 17, 0, 1103020500u))), 268435456u);
  EXPECT_EQ(metersim_test::RealValue(line.Ask(Request(1, 11, 9, 1, 1201152300u))), 71.5f);
  // Untouched entries keep the built-in values.
  EXPECT_EQ(metersim_test::RealValue(line.Ask(Request(1, 5, 20, 0, 0))), 50.0f);
  std::filesystem::remove_all(dir);
}

TEST(MeterProtocol, BadOverrideStopsTheStart) {
  // The constructor throws as soon as the pipe ends without an address line, so a simulator that
  // rejects the entry by exiting is noticed without the 10 s wait.
  EXPECT_THROW(MeterSimProcess({"--set", "param 300 1"}), std::runtime_error);
}

TEST(MeterProtocol, TranscriptAndLink) {
  const auto dir = TempDir("transcript");
  // The directory "talvik" does not exist yet, so the simulator has to create it to place the
  // link.
  const auto link = dir / "talvik" / "com1";
  {
    MeterSimProcess sim({"--transcript", (dir / "t.txt").string(), "--link", link.string()});
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.DevicePath());
    RawLine line(link.string());
    line.Ask(Request(1, 1, 0, 0, 0));
    line.Ask({0x23, 0x00, 0x05, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x0D});
    // The file is read while the simulator still runs, so an exchange must be written out by the
    // time its answer has arrived.
    const std::string t = ReadFile(dir / "t.txt");
    // The first answer carries the running clock, so only its opening bytes can be compared; the
    // second is fixed to the last byte.
    EXPECT_NE(t.find("> 23 01 01 00 00 00 00 00 00 32 0D\n< 23 01 01 "), std::string::npos) << t;
    EXPECT_NE(t.find("> 23 00 05 09 00 00 00 00 00 3E 0D\n< 23 01 05 09 00 00 00 80 3F FE 0D\n"),
              std::string::npos) << t;
  }
  // symlink_status() does not follow the link, so a dangling link left behind would still be
  // found.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST(MeterProtocol, ClientMayCloseAndReopen) {
  MeterSimProcess sim;
  // The line closes at the end of each round, so the simulator has to outlive the moments when
  // nobody holds the device open.
  for (int round = 0; round < 3; ++round) {
    RawLine line(sim.DevicePath());
    EXPECT_EQ(line.Ask(Request(1, 5, 3, 0, 0)).size(), 11u) << round;
  }
}

}  // namespace
