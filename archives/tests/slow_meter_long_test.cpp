// A meter that works off its requests one at a time and needs seconds for
// each (a busy meter, a GPRS modem): the monthly job through the real Qt
// serial adapter on a pseudo-terminal. Every frame sent again while the
// answer is on its way joins the meter's queue; the link learns how late
// the meter is and waits for it, so the report holds the meter's values and
// after the first exchanges about one frame goes out per exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "metersim_process.h"
#include "qt_serial_library.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kPort = 1;

// The frames sent, one count per exchange: the jobs here never ask the same
// frame twice in a row as two exchanges.
std::vector<int> FramesPerExchange(const std::filesystem::path& transcript) {
  std::ifstream in(transcript);
  std::vector<int> counts;
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("> ", 0) != 0) continue;
    if (line == last) {
      ++counts.back();
    } else {
      counts.push_back(1);
      last = line;
    }
  }
  return counts;
}

const std::vector<std::string> kRecord{"--set", "archive 2 1104252300 0 12.5", "--set", "archive 2 1104252300 5 240000",
                                       "--set", "archive 2 1104252300 17 4096"};

struct MonthlyRun {
  ArchiveBench b{false};
  std::filesystem::path transcript = b.dir / "transcript.txt";

  explicit MonthlyRun(std::vector<std::string> args) {
    args.insert(args.begin(), {"--transcript", transcript.string()});
    args.insert(args.end(), kRecord.begin(), kRecord.end());
    MeterSimProcess sim(args);
    QtSerialLibrary serial([&sim](std::uint8_t) { return sim.DevicePath(); });
    b.link.serial = &serial;
    EXPECT_EQ(serial.OpenCom(kPort, 115200, 8, 0, 0), 0);
    b.values.Parameter(3) = 25;
    b.host.picked = {2011, 4, 8};
    RunMonthlyJob(b.ctx);
    b.link.serial = nullptr;
    serial.CloseCom(kPort);
    sim.Stop();
    b.files.Flush(ReportFile::Monthly);
  }
};

class SlowMeter : public ::testing::TestWithParam<int> {};

TEST_P(SlowMeter, TheMonthlyReportHoldsTheMetersValuesAtAboutOneFramePerExchange) {
  MonthlyRun quick({});
  MonthlyRun slow({"--queue-delay-ms", std::to_string(GetParam())});
  ArchiveBench& b = slow.b;

  std::vector<ArchiveAsk> want;
  AppendRecordAsks(want, 2, 1104252300u, true);
  std::vector<ArchiveAsk> asked = TranscriptAsks(slow.transcript);
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  EXPECT_EQ(asked, want);
  EXPECT_EQ(b.link.session.failureFlag, 0);
  EXPECT_EQ(b.link.counters.timeouts, 0);
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны");

  // The record of the 25th as the quick meter's test reads it (M1 12.5 at
  // three decimals, the marked working hours, T1 on the 23rd), and the
  // whole report as the same meter answering at once gives it: no value
  // from another request's answer in any cell.
  const auto lines = b.Lines(ReportFile::Monthly);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[7].substr(0, 16), "| 25: | 12.500 |");
  EXPECT_NE(lines[7].find("| 24.00 | "), std::string::npos) << lines[7];
  EXPECT_EQ(lines[7].back(), '*');
  EXPECT_EQ(lines[13], "| 23: | T1<  ");
  EXPECT_EQ(quick.b.link.counters.requests, 21);
  EXPECT_EQ(lines, quick.b.Lines(ReportFile::Monthly));

  const std::vector<int> frames = FramesPerExchange(slow.transcript);
  ASSERT_EQ(frames.size(), want.size());
  constexpr std::size_t kLearning = 3;  // the exchanges in which the link learns the meter's pace
  int after = 0;
  for (std::size_t i = kLearning; i < frames.size(); ++i) after += frames[i];
  const double perExchange = static_cast<double>(after) / static_cast<double>(frames.size() - kLearning);
  std::printf("queue %d ms: frames per exchange %s; after the first %zu: %.3f\n", GetParam(),
              ::testing::PrintToString(frames).c_str(), kLearning, perExchange);
  EXPECT_LE(perExchange, 1.2);
}

INSTANTIATE_TEST_SUITE_P(QueueDelay, SlowMeter, ::testing::Values(3100, 5000, 8000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace talvik::testing
