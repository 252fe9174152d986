// The identification through the real Qt serial layer against the simulated
// meter on a pseudo-terminal; the simulator's transcript shows the requests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cp1251.h"
#include "identification_job.h"
#include "metersim_process.h"
#include "params_test_support.h"
#include "qt_serial_library.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> RequestLines(const fs::path& transcript) {
  std::ifstream in(transcript);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("> ", 0) == 0) out.push_back(line.substr(2));
  }
  return out;
}

TEST(IdentificationOverMeterSim, ReadsTheEightParametersInOrderAndNamesTheFiles) {
  testing::TempDir dir;
  const fs::path transcript = dir.path() / "transcript.txt";
  fs::create_directory(dir.path() / "arc");
  testing::MeterSimProcess sim({"--transcript", transcript.string(), "--address", "1", "--set", "param 0 40123",
                                "--set", "param 9 0", "--set", "param 10 25.5", "--set", "param 20 150",
                                "--set", "param 30 10000.5", "--set", "param 40 10"});
  QtSerialLibrary serial([&](std::uint8_t) { return sim.DevicePath(); });
  ASSERT_EQ(serial.OpenCom(1, 9600, 8, 0, 0), 0);
  HeadlessHost host;
  host.now = PcDateTime{2011, 4, 8, 14, 5, 0};
  MeterLink link = testing::MakeLink(serial, host);
  MeterValueTable values;
  EnergyUnit unit;
  ColumnFormat format;
  IdentificationState state;
  ReportFileSet files(dir.path() / "arc");

  RunIdentificationJob(link, values, unit, format, state, files, host);
  serial.CloseCom(1);
  sim.Stop();

  // '#', address 1, code 5, the parameter number, then zeros and the sum.
  const char* expected[] = {
      "23 01 05 00 00 00 00 00 00 36 0D", "23 01 05 03 00 00 00 00 00 39 0D", "23 01 05 09 00 00 00 00 00 3F 0D",
      "23 01 05 6F 00 00 00 00 00 A5 0D", "23 01 05 0A 00 00 00 00 00 40 0D", "23 01 05 14 00 00 00 00 00 4A 0D",
      "23 01 05 1E 00 00 00 00 00 54 0D", "23 01 05 28 00 00 00 00 00 5E 0D",
  };
  EXPECT_EQ(RequestLines(transcript), std::vector<std::string>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(link.session.failureFlag, 0);
  EXPECT_EQ(link.counters.requests, 8);
  EXPECT_EQ(link.counters.errors, 0);
  EXPECT_EQ(host.baseNameText, "40123D2011_04_08_14_05");
  EXPECT_EQ(host.debugLines, (std::vector<std::string>{"Memo1", "OK=0"}));
  EXPECT_EQ(state.count, 1);
  for (const char* ending : {"_par.txt", "_chas.txt", "_sut.txt", "_mes.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "arc" / (std::string("40123D2011_04_08_14_05") + ending))) << ending;
  }
  EXPECT_EQ(unit.text, " Гдж");
  EXPECT_EQ(format.slots[0].decimals, 3);  // 25.5
  EXPECT_EQ(format.slots[1].decimals, 2);  // 150
  EXPECT_EQ(format.slots[2].decimals, 0);  // 10000.5
  EXPECT_EQ(format.slots[3].decimals, 4);  // 10
}

// A line that echoes every request, before a meter that answers only after
// the read's 3000 ms: the first read sees nothing after the copy and takes
// it for its answer (its sum is good); the meter's answer, in the next read,
// shows that. The read stays marked ok, yet the identification fails and
// counts it. (A meter that answers within the read is read right at once.)
TEST(IdentificationOverMeterSim, AnEchoTakenForTheAnswerIsCountedAndNoFilesAreMade) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "arc");
  testing::MeterSimProcess sim({"--fault", "echo", "--answer-delay-ms", "3100"});
  QtSerialLibrary serial([&](std::uint8_t) { return sim.DevicePath(); });
  ASSERT_EQ(serial.OpenCom(1, 9600, 8, 0, 0), 0);
  HeadlessHost host;
  host.now = PcDateTime{2011, 4, 8, 14, 5, 0};
  MeterLink link = testing::MakeLink(serial, host);
  MeterValueTable values;
  EnergyUnit unit;
  ColumnFormat format;
  IdentificationState state;
  ReportFileSet files(dir.path() / "arc");

  const JobResult result = RunIdentificationJob(link, values, unit, format, state, files, host);
  serial.CloseCom(1);
  sim.Stop();

  EXPECT_EQ(link.session.echo.echoesTaken, 1);
  EXPECT_EQ(values.FailedEntries(MeterValueTable::kParameterBase, 1), 0);  // the echoed read kept its mark
  EXPECT_EQ(result.failedExchanges, 1);
  EXPECT_EQ(link.counters.timeouts, 1);
  EXPECT_EQ(host.jobStatus, "Параметры не считаны");
  EXPECT_FALSE(files.IsOpen());
  EXPECT_TRUE(fs::is_empty(dir.path() / "arc"));
}

}  // namespace
}  // namespace talvik
