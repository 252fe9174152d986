// The order of exchanges of each job, its progress bar and status texts,
// the dates that are refused, and what the jobs leave in the date fields.
#include <gtest/gtest.h>

#include <cmath>

#include "archive_plans.h"
#include "archive_test_support.h"
#include "input_error.h"

namespace talvik::testing {
namespace {

const std::string kWritten = "Архивы записаны";

TEST(ArchivePlans, HourlyJobAsksTwentyFourHoursThenTheDayThenItsIntegrators) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 8, 15, 30, 0};
  RunHourlyJob(b.ctx);
  std::vector<ArchiveAsk> want;
  for (std::uint32_t h = 0; h < 24; ++h) AppendRecordAsks(want, 0, 1104080000u + 100u * h, true);
  AppendRecordAsks(want, 1, 1104082300u, false);
  AppendSnapshotAsks(want, 1104082300u);
  ASSERT_EQ(want.size(), 533u);
  EXPECT_EQ(b.Asks(), want);

  std::vector<int> bar;
  for (int h = 0; h < 24; ++h) bar.push_back(4 * h);
  bar.push_back(100);
  EXPECT_EQ(b.host.progressHistory, bar);
  EXPECT_EQ(b.host.statusHistory, (std::vector<std::string>{"Считывание часовых архивов", kWritten}));
  EXPECT_EQ(b.date.year, 11);
  EXPECT_EQ(b.date.month, 4);
  EXPECT_EQ(b.date.day, 8);
}

struct DailyCase {
  PcDateTime picked;
  PcDateTime now;
  int days;
  std::uint32_t endStamp;
  std::uint32_t startStamp;
  int leftYear, leftMonth;  // the previous month, as the date fields keep it
};

class DailyPlanOrder : public ::testing::TestWithParam<DailyCase> {};

TEST_P(DailyPlanOrder, AsksEveryDayThenTheEndAndTheStartSnapshots) {
  const DailyCase& c = GetParam();
  ArchiveBench b;
  b.host.picked = c.picked;
  b.host.now = c.now;
  RunDailyJob(b.ctx);
  const std::uint32_t month = std::uint32_t(c.picked.year - 2000) * 100000000u + std::uint32_t(c.picked.month) * 1000000u;
  std::vector<ArchiveAsk> want;
  for (std::uint32_t d = 1; d <= std::uint32_t(c.days); ++d) AppendRecordAsks(want, 1, month + d * 10000u + 2300u, true);
  AppendSnapshotAsks(want, c.endStamp);
  AppendSnapshotAsks(want, c.startStamp);
  ASSERT_EQ(want.size(), std::size_t(21 * c.days + 18));
  EXPECT_EQ(b.Asks(), want);

  std::vector<int> bar;
  for (int d = 1; d <= c.days; ++d) bar.push_back(3 * d);
  bar.push_back(100);
  EXPECT_EQ(b.host.progressHistory, bar);
  EXPECT_EQ(b.host.statusHistory, (std::vector<std::string>{"Считывание суточных архивов", kWritten}));
  EXPECT_EQ(b.date.year, c.leftYear);
  EXPECT_EQ(b.date.month, c.leftMonth);
}

INSTANTIATE_TEST_SUITE_P(
    Months, DailyPlanOrder,
    ::testing::Values(
        // February of a past year: 28 days, end on the 28th, start 31 January.
        DailyCase{{2011, 2, 14}, {2011, 4, 20}, 28, 1102282300u, 1101312300u, 11, 1},
        // The current month with the 15th picked: end on the 14th.
        DailyCase{{2011, 4, 15}, {2011, 4, 20}, 30, 1104142300u, 1103312300u, 11, 3},
        // January: the start snapshot is 31 December of the year before.
        DailyCase{{2011, 1, 5}, {2011, 4, 20}, 31, 1101312300u, 1012312300u, 10, 12},
        // August of a past year: E = L = 31.
        DailyCase{{2010, 8, 3}, {2011, 4, 20}, 31, 1008312300u, 1007312300u, 10, 7},
        // The current month with the 1st picked: no day 0; the end is the
        // last day of the previous month, as is the start.
        DailyCase{{2011, 4, 1}, {2011, 4, 20}, 30, 1103312300u, 1103312300u, 11, 3},
        // The same month of another year is a past month.
        DailyCase{{2010, 4, 15}, {2011, 4, 20}, 30, 1004302300u, 1003312300u, 10, 3},
        // The last month that fits a stamp.
        DailyCase{{2042, 12, 9}, {2011, 4, 20}, 31, 4212312300u, 4211302300u, 42, 11}));

TEST(ArchivePlans, MonthlyJobAsksOneRecordAtTheReportingDayAndMovesTheBarByFive) {
  ArchiveBench b;
  b.values.Parameter(3) = 25.7;
  b.host.picked = {2011, 4, 8};
  RunMonthlyJob(b.ctx);
  std::vector<ArchiveAsk> want;
  AppendRecordAsks(want, 2, 1104252300u, true);
  EXPECT_EQ(b.Asks(), want);
  std::vector<int> bar;
  for (int i = 0; i <= 16; ++i) bar.push_back(5 * i);
  for (int p : {85, 90, 95, 100}) bar.push_back(p);
  EXPECT_EQ(b.host.progressHistory, bar);
  EXPECT_EQ(b.host.statusHistory, (std::vector<std::string>{"Считывание месячных архивов", kWritten}));
}

TEST(ArchivePlans, MonthlyJobWithoutParametersAddressesDayZero) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 8};
  RunMonthlyJob(b.ctx);
  ASSERT_EQ(b.Asks().size(), 21u);
  for (const ArchiveAsk& a : b.Asks()) EXPECT_EQ(a.stamp, 1104002300u);
}

TEST(ArchivePlans, ReportingDayTruncatesTowardZero) {
  MeterValueTable v;
  for (auto [entry, day] : std::vector<std::pair<double, int>>{{25.7, 25}, {0.0, 0}, {1.99, 1}, {-0.5, 0}, {31.0, 31}}) {
    v.Parameter(3) = entry;
    EXPECT_EQ(ReportingDay(v), day) << entry;
  }
  v.Parameter(3) = std::nan("");
  EXPECT_EQ(ReportingDay(v), 0);
}

// A date whose stamps do not fit 32 bits is refused before any frame and
// leaves the status, the bar and the date fields as they were.
struct RefusedCase {
  const char* job;
  PcDateTime picked;
};

class RefusedDates : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDates, SendNoFrame) {
  const RefusedCase& c = GetParam();
  ArchiveBench b;
  b.host.picked = c.picked;
  b.date.year = 7;
  const std::string job = c.job;
  auto run = [&] {
    if (job == "hourly") RunHourlyJob(b.ctx);
    if (job == "daily") RunDailyJob(b.ctx);
    if (job == "monthly") RunMonthlyJob(b.ctx);
  };
  EXPECT_THROW(run(), InputError);
  EXPECT_TRUE(b.line.sent.empty());
  EXPECT_TRUE(b.host.statusHistory.empty());
  EXPECT_TRUE(b.host.progressHistory.empty());
  EXPECT_EQ(b.date.year, 7);
  EXPECT_TRUE(b.Lines(ReportFile::Hourly).empty());
}

INSTANTIATE_TEST_SUITE_P(Dates, RefusedDates,
                         ::testing::Values(RefusedCase{"hourly", {2043, 1, 1}}, RefusedCase{"hourly", {1999, 12, 31}},
                                           RefusedCase{"daily", {2043, 1, 15}}, RefusedCase{"daily", {2000, 1, 15}},
                                           RefusedCase{"daily", {1999, 6, 15}}, RefusedCase{"monthly", {2043, 3, 1}},
                                           RefusedCase{"monthly", {1998, 3, 1}}));

TEST(ArchivePlans, RefusalNamesTheDate) {
  ArchiveBench b;
  b.host.picked = {2043, 1, 2};
  try {
    RunHourlyJob(b.ctx);
    FAIL() << "no InputError";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("2043.01.02"), std::string::npos) << e.what();
  }
}

TEST(ArchivePlans, FirstAndLastCarriedDatesRun) {
  ArchiveBench b;
  b.host.picked = {2000, 1, 1};
  RunHourlyJob(b.ctx);
  EXPECT_EQ(b.Asks().front().stamp, 1010000u);  // 00.01.01 00:00
  b.line.sent.clear();
  b.host.picked = {2042, 12, 31};
  RunHourlyJob(b.ctx);
  EXPECT_EQ(b.Asks().back().stamp, 4212312300u);
  b.line.sent.clear();
  b.host.picked = {2000, 2, 1};
  b.host.now = {2000, 3, 1};
  RunDailyJob(b.ctx);
  EXPECT_EQ(b.Asks().back().stamp, 1312300u);  // 31 January 2000
}

// A job whose report cannot be written is refused before its first frame
// (the hourly job would otherwise spend 504 exchanges, minutes over GSM, on a
// report that is then lost): no report set open, or its folder gone.
TEST(ArchivePlans, AJobThatCannotWriteItsReportSendsNoFrame) {
  const struct {
    const char* job;
    JobResult (*run)(ArchiveJobContext&);
    const char* ending;
  } jobs[] = {{"hourly", RunHourlyJob, "_chas.txt"}, {"daily", RunDailyJob, "_sut.txt"}, {"monthly", RunMonthlyJob, "_mes.txt"}};
  for (const auto& j : jobs) {
    for (const bool folderGone : {false, true}) {
#ifdef _WIN32
      if (folderGone) continue;  // Windows removes no folder with a file open in it
#endif
      ArchiveBench b(true, folderGone);
      if (folderGone) std::filesystem::remove_all(b.dir);
      b.host.picked = {2011, 2, 8};
      std::string error;
      try {
        j.run(b.ctx);
      } catch (const ReportFileError& e) {
        error = e.what();
      }
      const std::string which = std::string(j.job) + (folderGone ? ", folder gone" : ", no set");
      EXPECT_NE(error.find(j.ending), std::string::npos) << which << ": " << error;
      EXPECT_TRUE(b.line.sent.empty()) << which;
      EXPECT_TRUE(b.host.statusHistory.empty()) << which;
      EXPECT_TRUE(b.host.progressHistory.empty()) << which;
    }
  }
}

}  // namespace
}  // namespace talvik::testing
