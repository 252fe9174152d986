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

// The identification's state pieces and a simulator opened as COM 1 at 9600.
struct SimRig {
  explicit SimRig(std::vector<std::string> simArgs)
      : sim(std::move(simArgs)), serial([this](std::uint8_t) { return sim.DevicePath(); }) {
    fs::create_directory(dir.path() / "arc");
    host.now = PcDateTime{2011, 4, 8, 14, 5, 0};
  }
  // Runs the job and closes the port and the simulator (its transcript complete).
  JobResult Identify() {
    EXPECT_EQ(serial.OpenCom(1, 9600, 8, 0, 0), 0);
    const JobResult result = RunIdentificationJob(link, values, unit, format, state, files, host);
    serial.CloseCom(1);
    sim.Stop();
    return result;
  }
  fs::path Arc() const { return dir.path() / "arc"; }

  testing::TempDir dir;
  testing::MeterSimProcess sim;
  QtSerialLibrary serial;
  HeadlessHost host;
  MeterLink link = testing::MakeLink(serial, host);
  MeterValueTable values;
  EnergyUnit unit;
  ColumnFormat format;
  IdentificationState state;
  ReportFileSet files{dir.path() / "arc"};
};

TEST(IdentificationOverMeterSim, ReadsTheEightParametersInOrderAndNamesTheFiles) {
  testing::TempDir transcriptDir;
  const fs::path transcript = transcriptDir.path() / "transcript.txt";
  SimRig r({"--transcript", transcript.string(), "--address", "1", "--set", "param 0 40123", "--set", "param 9 0",
            "--set", "param 10 25.5", "--set", "param 20 150", "--set", "param 30 10000.5", "--set", "param 40 10"});
  r.Identify();

  // '#', address 1, code 5, the parameter number, then zeros and the sum.
  const char* expected[] = {
      "23 01 05 00 00 00 00 00 00 36 0D", "23 01 05 03 00 00 00 00 00 39 0D", "23 01 05 09 00 00 00 00 00 3F 0D",
      "23 01 05 6F 00 00 00 00 00 A5 0D", "23 01 05 0A 00 00 00 00 00 40 0D", "23 01 05 14 00 00 00 00 00 4A 0D",
      "23 01 05 1E 00 00 00 00 00 54 0D", "23 01 05 28 00 00 00 00 00 5E 0D",
  };
  EXPECT_EQ(RequestLines(transcript), std::vector<std::string>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(r.link.session.failureFlag, 0);
  EXPECT_EQ(r.link.counters.requests, 8);
  EXPECT_EQ(r.link.counters.errors, 0);
  EXPECT_EQ(r.host.baseNameText, "40123D2011_04_08_14_05");
  EXPECT_EQ(r.host.debugLines, (std::vector<std::string>{"Memo1", "OK=0"}));
  EXPECT_EQ(r.state.count, 1);
  for (const char* ending : {"_par.txt", "_chas.txt", "_sut.txt", "_mes.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(r.Arc() / (std::string("40123D2011_04_08_14_05") + ending))) << ending;
  }
  EXPECT_EQ(r.unit.text, " Гдж");
  EXPECT_EQ(r.format.slots[0].decimals, 3);  // 25.5
  EXPECT_EQ(r.format.slots[1].decimals, 2);  // 150
  EXPECT_EQ(r.format.slots[2].decimals, 0);  // 10000.5
  EXPECT_EQ(r.format.slots[3].decimals, 4);  // 10
}

// A line that echoes every request, before a meter that answers only after
// the read's 3000 ms: the first read sees nothing after the copy and takes
// it for its answer (its sum is good); the meter's answer, in the next read,
// shows that. The read stays marked ok, yet the identification fails and
// counts it. (A meter that answers within the read is read right at once.)
TEST(IdentificationOverMeterSim, AnEchoTakenForTheAnswerIsCountedAndNoFilesAreMade) {
  SimRig r({"--fault", "echo", "--answer-delay-ms", "3100"});
  const JobResult result = r.Identify();

  EXPECT_EQ(r.link.session.echo.echoesTaken, 1);
  EXPECT_EQ(r.values.FailedEntries(MeterValueTable::kParameterBase, 1), 0);  // the echoed read kept its mark
  EXPECT_EQ(result.failedExchanges, 1);
  EXPECT_EQ(r.link.counters.timeouts, 1);
  EXPECT_EQ(r.host.jobStatus, "Параметры не считаны");
  EXPECT_FALSE(r.files.IsOpen());
  EXPECT_TRUE(fs::is_empty(r.Arc()));
}

}  // namespace
}  // namespace talvik
