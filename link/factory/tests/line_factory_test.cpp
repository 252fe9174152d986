// The line factory: which layer serves which description, and the promise
// that the jobs do not know the kind of line: one identification and one
// hourly job over a serial line and over TCP to the same simulated meter
// write the same bytes into every report file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_jobs.h"
#include "exchange.h"
#include "headless_host.h"
#include "identification_job.h"
#include "line_factory.h"
#include "line_session.h"
#include "metersim_process.h"
#include "qt_serial_library.h"
#include "qt_tcp_line.h"
#include "talvarc_state.h"
#include "talvik_home.h"

namespace talvik {
namespace {

using testing::MeterSimProcess;

// The meter's clock stands at 2011-04-08 14:05 and 7 seconds, the same moment RunJobs gives the
// host as PC time.
const std::vector<std::string> kMeter{"--set", "clock 1104081405 7"};

std::vector<std::string> With(std::vector<std::string> first) {
  first.insert(first.end(), kMeter.begin(), kMeter.end());
  return first;
}

// Binary mode and stream buffer iterators keep line ends and blanks as they are on disk, which a
// byte-for-byte comparison needs.
std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The identification and the hourly job of 2011-04-07 at a fixed PC time;
// the names and the bytes of what they wrote.
std::vector<std::pair<std::string, std::string>> RunJobs(const LineDescription& described,
                                                         const std::filesystem::path& out) {
  // Declared before the state, which keeps a bare pointer to it, and so destroyed after it.
  const std::unique_ptr<SerialLibrary> line = MakeLine(described, LineWaiting::kBlocking);
  HeadlessHost host;
  host.now = PcDateTime{2011, 4, 8, 14, 5, 7};
  host.picked = PcDateTime{2011, 4, 7, 0, 0, 0};
  TalvarcState s(out);
  s.link.serial = line.get();
  s.link.pump = &host;
  s.link.session.portNumber = LinePortNumber(described);
  s.link.session.deviceAddress = 1;
  EXPECT_EQ(line->OpenCom(s.link.session.portNumber, 115200, kDataBits, kParityNone, kOneStopBit), 0);
  RunIdentificationJob(s.link, s.values, s.energyUnit, s.columns, s.ident, s.files, host);
  RunArchiveJob(RunHourlyJob, s, host);
  // Closed before the directory is read back, so that buffered output has reached the files.
  s.files.Close();
  line->CloseCom(s.link.session.portNumber);
  // Without these two checks, runs that failed in the same way could still write equal files and
  // pass the comparison.
  EXPECT_EQ(s.link.counters.timeouts, 0);
  EXPECT_EQ(s.link.session.failureFlag, 0);
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    files.emplace_back(entry.path().filename().string(), Bytes(entry.path()));
  // A directory is listed in no set order; sorting by name lets the two runs be compared index by
  // index.
  std::sort(files.begin(), files.end());
  return files;
}

// Nothing is opened here: the layer is told from the object's type alone, so neither /dev/null nor
// port 4001 has to answer. The casts expect the Qt serial layer, which the factory uses off
// Windows.
TEST(LineFactory, EachDescriptionGetsItsLayer) {
  EXPECT_NE(dynamic_cast<QtSerialLibrary*>(MakeLine(LineDescription::ComPort(3), LineWaiting::kBlocking).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<QtSerialLibrary*>(MakeLine(LineDescription::Device("/dev/null"), LineWaiting::kResponsive).get()),
            nullptr);
  const auto tcp = MakeLine(LineDescription::Tcp({"127.0.0.1", 4001}), LineWaiting::kBlocking);
  auto* line = dynamic_cast<QtTcpLine*>(tcp.get());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Address(), (TcpAddress{"127.0.0.1", 4001}));
  EXPECT_EQ(LinePortNumber(LineDescription::ComPort(3)), 3);
  EXPECT_EQ(LinePortNumber(LineDescription::Tcp({"127.0.0.1", 4001})), 1);
}

// Port 7 is arbitrary: the lambda MakeLine installs ignores the number and returns the simulator's
// path.
TEST(LineFactory, ADeviceLineServesItsDeviceWhateverThePortNumber) {
  MeterSimProcess sim(kMeter);
  const auto line = MakeLine(LineDescription::Device(sim.DevicePath()), LineWaiting::kBlocking);
  EXPECT_EQ(line->OpenCom(7, 115200, kDataBits, kParityNone, kOneStopBit), 0);
  const std::uint8_t readClock[11] = {0x23, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0x32, 0x0D};
  // The request goes straight to the line, not through an exchange, so no repeated attempt can
  // cover for a lost answer.
  EXPECT_EQ(line->SendBinary(7, readClock, 11), 11);
  std::uint8_t answer[11];
  std::uint16_t word = 0;
  // Succeeds only if all 11 bytes asked for arrive; their content is not looked at.
  EXPECT_EQ(line->ReceiveBinary(7, answer, 3000, 11, &word), 11);
}

TEST(LineFactory, NoLineOpensNothingAndItsExchangesFail) {
  const std::unique_ptr<SerialLibrary> line = MakeNoLine();
  EXPECT_NE(line->OpenCom(1, 115200, kDataBits, kParityNone, kOneStopBit), 0);
  const std::uint8_t readClock[11] = {0x23, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0x32, 0x0D};
  EXPECT_EQ(line->SendBinary(1, readClock, 11), -1);
  std::uint8_t answer[11];
  // Starts as a success word, so the check below proves that the failed receive overwrote it.
  std::uint16_t word = kReceiveComplete;
  EXPECT_EQ(line->ReceiveBinary(1, answer, 3000, 11, &word), -1);
  EXPECT_EQ(word, kReceivePortError);
  // NoLine overrides neither of these, so the answers are the base class's: a refused open here
  // counts neither as a lost device nor as a platform failure.
  EXPECT_FALSE(line->DeviceLost(1));
  EXPECT_EQ(line->OpenFailure(1).failure, PortOpenFailure::kNone);

  // A job's exchange on it uses up its attempts and leaves the buffer's fill.
  HeadlessHost host;
  TalvarcState s(std::filesystem::temp_directory_path());
  s.link.serial = line.get();
  s.link.pump = &host;
  s.link.session.portNumber = 1;
  s.link.session.deviceAddress = 1;
  const ClockReading clock = ReadClock(s.link);
  EXPECT_FALSE(clock.ok);
  // The stamp is filled in even though ok is false: four bytes of 1 read as 0x01010101. A caller
  // therefore has to look at ok before using the value.
  EXPECT_EQ(clock.stamp, 0x01010101u);
  EXPECT_EQ(s.link.session.failureFlag, 1);
}

// Each run has its own simulator in its own scope, so the first meter is gone before the second
// starts, and both begin from the same clock setting. The home directory outlives both runs.
TEST(LineFactory, ReportsOverTcpAreByteForByteThoseOfTheSerialLine) {
  testing::TalvikHome home;
  std::vector<std::pair<std::string, std::string>> serial, tcp;
  {
    MeterSimProcess sim(kMeter);
    // A separate directory for each run keeps the second from overwriting the first, whose files
    // bear the same names.
    std::filesystem::create_directories(home.Root() / "serial");
    serial = RunJobs(LineDescription::Device(sim.DevicePath()), home.Root() / "serial");
  }
  {
    // Every answer in two or three segments: assembled as on the cable.
    MeterSimProcess sim(With({"--tcp-listen", "0", "--fault", "split", "--seed", "3"}));
    std::filesystem::create_directories(home.Root() / "tcp");
    // Listening on port 0 lets the system pick a free port, so the number has to be asked of the
    // running simulator.
    tcp = RunJobs(LineDescription::Tcp({"127.0.0.1", static_cast<std::uint16_t>(sim.TcpPort())}), home.Root() / "tcp");
  }
  ASSERT_EQ(serial.size(), 5u);  // the four reports and the hourly CSV copy
  // Bounded by both sizes, since only the serial count has been asserted; a missing TCP report
  // then shows in the size check below instead of as a read past the end.
  for (std::size_t i = 0; i < serial.size() && i < tcp.size(); ++i) {
    EXPECT_EQ(serial[i].first, tcp[i].first);
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name rather than the whole
    // of both reports.
    EXPECT_TRUE(serial[i].second == tcp[i].second) << serial[i].first;
  }
  EXPECT_EQ(serial.size(), tcp.size());
  const auto hourly = std::find_if(serial.begin(), serial.end(),
                                   [](const auto& f) { return f.first.ends_with("_chas.txt"); });
  ASSERT_NE(hourly, serial.end());
  // Equal files could also be equally empty; the size shows that the hourly report really holds
  // rows.
  EXPECT_GT(hourly->second.size(), 5000u);
}

}  // namespace
}  // namespace talvik
