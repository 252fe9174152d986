// The jobs end to end: the real Qt serial adapter against the simulated
// meter on a pseudo-terminal; the order of exchanges is read back from the
// simulator's own transcript.
#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "metersim_process.h"
#include "qt_serial_library.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kPort = 1;

struct SimBench {
  ArchiveBench bench{false};
  std::filesystem::path transcript = bench.dir / "transcript.txt";
  // Its arguments are built from transcript, so the declaration order matters; bench, declared
  // first, outlives both and deletes the directory last.
  MeterSimProcess sim;
  QtSerialLibrary serial;

  explicit SimBench(std::vector<std::string> sets)
      : sim(Args(transcript, std::move(sets))), serial([this](std::uint8_t) { return sim.DevicePath(); }) {
    bench.link.serial = &serial;
    EXPECT_EQ(serial.OpenCom(kPort, 115200, 8, 0, 0), 0);
  }
  // The body runs before any member is destroyed, so the port closes while the simulator object
  // still exists.
  ~SimBench() { serial.CloseCom(kPort); }

  static std::vector<std::string> Args(const std::filesystem::path& t, std::vector<std::string> sets) {
    std::vector<std::string> a{"--transcript", t.string()};
    for (auto& s : sets) {
      a.push_back("--set");
      a.push_back(std::move(s));
    }
    return a;
  }
};

TEST(ArchiveMeterSim, MonthlyJobThroughTheRealLine) {
  // Each entry gives kind, stamp, item and value; the stamp is 25 April 2011, 23:00, and must
  // match the record the job asks for.
  SimBench s({"archive 2 1104252300 0 12.5", "archive 2 1104252300 5 240000", "archive 2 1104252300 17 4096"});
  ArchiveBench& b = s.bench;
  // The reporting day supplies the 25 in the stamp; the day picked below, the 8th, does not.
  b.values.Parameter(3) = 25;
  b.host.picked = {2011, 4, 8};
  RunMonthlyJob(b.ctx);
  s.sim.Stop();

  std::vector<ArchiveAsk> want;
  AppendRecordAsks(want, 2, 1104252300u, true);
  EXPECT_EQ(TranscriptAsks(s.transcript), want);
  EXPECT_EQ(b.link.session.failureFlag, 0);
  EXPECT_EQ(b.link.counters.requests, 21);
  const auto lines = b.Lines(ReportFile::Monthly);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[7].substr(0, 16), "| 25: | 12.500 |");
  EXPECT_NE(lines[7].find("| 24.00 | "), std::string::npos) << lines[7];
  // The word 4096 (bit 12) is nonzero, so the row ends in an asterisk and a table row for it
  // follows below.
  EXPECT_EQ(lines[7].back(), '*');
  EXPECT_EQ(lines[13], "| 23: | T1<  ");
}

}  // namespace
}  // namespace talvik::testing
