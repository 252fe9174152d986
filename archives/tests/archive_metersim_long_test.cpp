// The hourly and the daily job end to end against the simulated meter:
// 533 and 21 * 28 + 18 exchanges, checked in the simulator's transcript.
#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "metersim_process.h"
#include "qt_serial_library.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kPort = 1;

class LongSim : public ::testing::Test {
 protected:
  // The fake meter stays detached, because SetUp puts the real serial adapter in place of the fake
  // line.
  ArchiveBench b{false};
  std::filesystem::path transcript = b.dir / "transcript.txt";
  // Takes the transcript's path, so it must stay declared after it; it is also destroyed before
  // the bench, whose destructor removes that directory.
  MeterSimProcess sim{{"--transcript", transcript.string()}};
  QtSerialLibrary serial{[this](std::uint8_t) { return sim.DevicePath(); }};

  void SetUp() override {
    b.link.serial = &serial;
    ASSERT_EQ(serial.OpenCom(kPort, 115200, 8, 0, 0), 0);
  }
  void TearDown() override { serial.CloseCom(kPort); }
};

TEST_F(LongSim, HourlyJobAsks533) {
  b.host.picked = {2011, 4, 8};
  RunHourlyJob(b.ctx);
  sim.Stop();
  std::vector<ArchiveAsk> want;
  // Each hour takes 21 asks (17 real, 3 integer, the word), 504 in all; the day record without its
  // word adds 20 and the integrators 9, giving 533.
  for (std::uint32_t h = 0; h < 24; ++h) AppendRecordAsks(want, 0, 1104080000u + 100u * h, true);
  AppendRecordAsks(want, 1, 1104082300u, false);
  AppendSnapshotAsks(want, 1104082300u);
  EXPECT_EQ(TranscriptAsks(transcript), want);
  EXPECT_EQ(b.link.counters.requests, 533);
  EXPECT_EQ(b.link.session.failureFlag, 0);
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны");
}

TEST_F(LongSim, DailyJobOfJanuaryAsksTheLastOfDecember) {
  b.host.picked = {2011, 1, 20};
  // With now in April, January is a past month and its end snapshot falls on the 31st; in the
  // current month it would be the 19th, the day before the picked one.
  b.host.now = {2011, 4, 20};
  RunDailyJob(b.ctx);
  sim.Stop();
  std::vector<ArchiveAsk> want;
  for (std::uint32_t d = 1; d <= 31; ++d) AppendRecordAsks(want, 1, 1101002300u + d * 10000u, true);
  AppendSnapshotAsks(want, 1101312300u);
  AppendSnapshotAsks(want, 1012312300u);
  EXPECT_EQ(TranscriptAsks(transcript), want);
  EXPECT_EQ(b.link.counters.requests, 21 * 31 + 18);
  EXPECT_EQ(b.link.session.failureFlag, 0);
}

}  // namespace
}  // namespace talvik::testing
