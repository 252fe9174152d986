/*
 * Runs one identification over a fake line. Eight parameters are read, a base name is built from
 * the serial number and the PC clock, and four report files are created under that name. Run
 * passes the job the fixture's link, value table, unit, column format, state, file set and host.
 * These live as long as the test, so a second Run meets the count and the open set left by the
 * first. Tests alter the meter or the clock, call Run, then compare what the host, the state and
 * the folder hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cp1251.h"
#include "identification_job.h"
#include "params_test_support.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using testing::FakeMeterLine;
using testing::ParameterMeter;
using testing::ReadBytes;
using testing::TempDir;

const std::string kReading = "Считывание параметров";
const std::string kWritten = "Параметры записаны";
const std::string kNotRead = "Параметры не считаны";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class IdentificationTest : public ::testing::Test {
 protected:
  IdentificationTest() : link(testing::MakeLink(line, host)), files(dir.path()) {
    meter.values = {{0, 40123.0f}, {3, 25.0f}, {9, 1.0f}, {111, 1.0f}, {10, 25.5f}, {20, 150.0f}, {30, 5000.0f}, {40, 20000.0f}};
    meter.Attach(line);
    host.now = PcDateTime{2011, 4, 8, 14, 5, 37};
  }

  JobResult Run() { return RunIdentificationJob(link, values, unit, format, state, files, host); }

  // Members are initialised in this declared order, whatever the constructor's list says. link is
  // made from line and host, and files from dir, so those three must stay above the two that use
  // them.
  TempDir dir;
  FakeMeterLine line;
  ParameterMeter meter;
  HeadlessHost host;
  MeterLink link;
  MeterValueTable values;
  EnergyUnit unit;
  ColumnFormat format;
  IdentificationState state;
  ReportFileSet files;
};

TEST_F(IdentificationTest, ReadsTheEightParametersInOrderAndCreatesTheSetOfTheExample) {
  link.session.failureFlag = 1;  // left by an earlier failed job
  const JobResult result = Run();
  EXPECT_EQ(result.failedExchanges, 0);
  EXPECT_EQ(testing::ParameterRequests(line), (std::vector<int>{0, 3, 9, 111, 10, 20, 30, 40}));
  EXPECT_EQ(host.progressHistory, (std::vector<int>{10, 15, 20, 25, 50, 75, 100}));
  EXPECT_EQ(host.timeStampText, "2011_04_08_14_05");
  EXPECT_EQ(state.timeStamp, "2011_04_08_14_05");
  EXPECT_EQ(host.baseNameText, "40123D2011_04_08_14_05");
  EXPECT_EQ(state.baseName, "40123D2011_04_08_14_05");
  EXPECT_EQ(host.dialStatus, kReading);
  EXPECT_EQ(host.statusHistory, (std::vector<std::string>{kReading, kWritten}));
  // The text is written before the count goes up: the first run shows n=0 and leaves state.count
  // at 1.
  EXPECT_EQ(host.countText, "n=0");
  EXPECT_EQ(host.debugLines, (std::vector<std::string>{"Memo1", "OK=0"}));
  EXPECT_TRUE(host.hangUpEnabled);
  EXPECT_EQ(state.count, 1);
  EXPECT_EQ(link.session.failureFlag, 0);

  EXPECT_TRUE(files.IsOpen());
  for (const char* ending : {"_par.txt", "_chas.txt", "_sut.txt", "_mes.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / (std::string("40123D2011_04_08_14_05") + ending))) << ending;
  }
  EXPECT_EQ(values.Parameter(0), 40123.0);
  EXPECT_EQ(values.Parameter(3), 25.0);
  EXPECT_EQ(unit.text, "Гкал");
  // Maximum flows 25.5, 150, 5000, 20000 give 3, 2, 1, 0 decimals.
  EXPECT_EQ(format.slots[0].decimals, 3);
  EXPECT_EQ(format.slots[1].decimals, 2);
  EXPECT_EQ(format.slots[2].decimals, 1);
  EXPECT_EQ(format.slots[3].decimals, 0);
  EXPECT_EQ(format.slots[16].width, 7);
}

TEST_F(IdentificationTest, TheCountTextShowsIdentificationsBeforeThisOne) {
  Run();
  host.now.minute = 6;
  Run();
  EXPECT_EQ(host.countText, "n=1");
  EXPECT_EQ(state.count, 2);
  EXPECT_EQ(host.debugLines.back(), "OK=11");  // the last receive of the first job
  EXPECT_EQ(files.PathOf(ReportFile::Parameters), dir.path() / "40123D2011_04_08_14_06_par.txt");
}

// Exactly 0 and NaN give " Гдж" with its leading blank, while 0.5 and -1 give "Гкал". 0.5 shows
// that the entry is not rounded first, since half to even would turn it into 0.
TEST_F(IdentificationTest, EnergyUnitFromParameterNine) {
  const struct {
    float entry9;
    const char* unit;
  } cases[] = {{0.0f, " Гдж"}, {0.5f, "Гкал"}, {kNaN, " Гдж"}, {-1.0f, "Гкал"}};
  for (const auto& c : cases) {
    meter.values[9] = c.entry9;
    Run();
    EXPECT_EQ(unit.text, c.unit) << c.entry9;
  }
}

// 40123.5 and 40122.5 lie halfway and go to their even neighbours, 40124 and 40122; -2.5 becomes
// -2 in the same way. 1000000 is still taken as it is, but 1000000.5 ends up as 0 in the name.
TEST_F(IdentificationTest, SerialNumberIsRoundedHalfToEvenWithoutPadding) {
  const struct {
    float entry0;
    const char* base;
  } cases[] = {
      {40123.5f, "40124D"}, {40122.5f, "40122D"}, {7.0f, "7D"},      {7.4f, "7D"},
      {-2.5f, "-2D"},       {0.0f, "0D"},          {1000000.5f, "0D"}, {1000000.0f, "1000000D"},
  };
  for (const auto& c : cases) {
    meter.values[0] = c.entry0;
    Run();
    EXPECT_EQ(host.baseNameText, std::string(c.base) + "2011_04_08_14_05") << c.entry0;
  }
}

TEST_F(IdentificationTest, TimeStampHasTwoDigitFieldsAndNoSeconds) {
  host.now = PcDateTime{2012, 1, 5, 9, 3, 59};
  meter.values[0] = 7.0f;
  Run();
  EXPECT_EQ(host.timeStampText, "2012_01_05_09_03");
  EXPECT_TRUE(fs::exists(dir.path() / "7D2012_01_05_09_03_par.txt"));
}

TEST_F(IdentificationTest, TouchesOnlyTheEightParameterEntries) {
  // 3.25 has an exact binary form, so an untouched entry compares equal without a tolerance.
  for (double& e : values.entries) e = 3.25;
  Run();
  for (int i = 0; i < 768; ++i) {
    const bool read = i == 0 || i == 3 || i == 9 || i == 111 || i == 10 || i == 20 || i == 30 || i == 40;
    if (!read) {
      EXPECT_EQ(values.entries[static_cast<std::size_t>(i)], 3.25) << "entry " << i;
    }
  }
}

TEST_F(IdentificationTest, WithASilentLineEightExchangesFailAndNoFilesAreMade) {
  line.responder = nullptr;
  EXPECT_EQ(Run().failedExchanges, 8);
  // A dead read costs 11 parameter frames, and 8 * 11 = 88. The link's own request counter reaches
  // 96, or 12 per read, while time-outs come to one per read.
  EXPECT_EQ(testing::ParameterRequests(line).size(), 88u);
  EXPECT_EQ(link.counters.requests, 96);
  EXPECT_EQ(link.counters.timeouts, 8);
  EXPECT_EQ(link.counters.errors, 88);
  EXPECT_EQ(link.session.failureFlag, 1);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_FALSE(files.IsOpen());
  EXPECT_EQ(state.count, 0);
  // The base name appears only after eight good reads, whereas the time stamp is shown even when
  // they fail.
  EXPECT_EQ(host.baseNameText, "");
  EXPECT_EQ(host.timeStampText, "2011_04_08_14_05");
  EXPECT_EQ(host.statusHistory, (std::vector<std::string>{kReading, kNotRead}));
  EXPECT_TRUE(host.hangUpEnabled);
  EXPECT_EQ(host.progressHistory, (std::vector<int>{10, 15, 20, 25, 50, 75, 100}));
  // The formats come from the yield of the failed reads (the 0x01 fill).
  EXPECT_EQ(format.slots[0].width, 6);
  EXPECT_EQ(format.slots[0].decimals, 4);
  EXPECT_EQ(unit.text, "Гкал");  // about 2.37e-38 is not 0
}

TEST_F(IdentificationTest, AFailedIdentificationKeepsTheEarlierSetInUse) {
  Run();
  files.WriteLine(ReportFile::Hourly, "before");
  // One silent parameter out of the eight is enough to fail the whole identification.
  meter.silent = {111};
  host.now.minute = 9;
  EXPECT_EQ(Run().failedExchanges, 1);
  EXPECT_EQ(state.count, 1);
  EXPECT_EQ(state.baseName, "40123D2011_04_08_14_05");
  EXPECT_EQ(host.timeStampText, "2011_04_08_14_09");
  EXPECT_EQ(host.jobStatus, kNotRead);
  EXPECT_TRUE(files.IsOpen());
  files.WriteLine(ReportFile::Hourly, "after");
  // The set is still open here, so both lines must have reached the file without waiting for
  // Close.
  EXPECT_EQ(ReadBytes(dir.path() / "40123D2011_04_08_14_05_chas.txt"), "before\r\nafter\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "40123D2011_04_08_14_09_par.txt"));
}

TEST_F(IdentificationTest, TwoIdentificationsInOneMinuteKeepTheFirstReports) {
  Run();
  for (ReportFile f : {ReportFile::Parameters, ReportFile::Hourly, ReportFile::Daily, ReportFile::Monthly}) {
    files.WriteLine(f, "first");
  }
  // Seconds are not part of the name, so both runs build the same one. The second run must append
  // to the existing files; truncating them would lose the "first" lines.
  host.now.second = 59;
  Run();
  for (ReportFile f : {ReportFile::Parameters, ReportFile::Hourly, ReportFile::Daily, ReportFile::Monthly}) {
    files.WriteLine(f, "second");
  }
  files.Close();
  EXPECT_EQ(state.count, 2);
  EXPECT_EQ(ReadBytes(dir.path() / "40123D2011_04_08_14_05_par.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(ReadBytes(dir.path() / "40123D2011_04_08_14_05_mes.txt"), "first\r\nsecond\r\n");
}

TEST_F(IdentificationTest, AFileErrorEndsTheJobBeforeCountingAndTheFinalStatus) {
  // Nothing creates the folder "arc", so making the files throws. What is left behind fixes the
  // order of steps: the base name is shown before the files are made, while the count, the column
  // formats, the final status and enabling hang-up come after.
  ReportFileSet missing(dir.path() / "arc");
  EXPECT_THROW(RunIdentificationJob(link, values, unit, format, state, missing, host), ReportFileError);
  EXPECT_EQ(host.baseNameText, "40123D2011_04_08_14_05");
  EXPECT_EQ(state.count, 0);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(host.statusHistory, (std::vector<std::string>{kReading}));
  EXPECT_FALSE(host.hangUpEnabled);
  for (const ColumnSlot& s : format.slots) EXPECT_EQ(s.width, 0);
}

// 40122.500001 is just past the half and goes up to 40123. -3e38 does not fit and gives the lowest
// 32-bit integer, and NaN gives 0.
TEST(SerialNumberTextTest, RoundsHalvesToEvenAndKeepsTo32Bits) {
  EXPECT_EQ(SerialNumberText(40123.5), "40124");
  EXPECT_EQ(SerialNumberText(40122.5), "40122");
  EXPECT_EQ(SerialNumberText(40122.500001), "40123");
  EXPECT_EQ(SerialNumberText(-3e38), "-2147483648");
  EXPECT_EQ(SerialNumberText(std::numeric_limits<double>::quiet_NaN()), "0");
}

}  // namespace
}  // namespace talvik
