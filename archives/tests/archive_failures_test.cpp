// The archive jobs when exchanges use up their attempts: the end status
// names how many, and the report gets one closing warning line; a job
// without a failed exchange keeps the plain status and no warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "archive_test_support.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kReal = kCmdReadArchiveReal;
constexpr std::uint8_t kInteger = kCmdReadArchiveInteger;
constexpr std::uint8_t kHourly = 0, kDaily = 1, kMonthly = 2, kIntegrators = 3;

std::string Warning(int n) {
  return "ВНИМАНИЕ: не считано " + std::to_string(n) +
         " значений (сбой связи), в отчете на их месте недостоверные данные";
}

struct FailureCase {
  const char* name;
  JobResult (*run)(ArchiveJobContext&);
  ReportFile file;
  PcDateTime picked;
  std::vector<ArchiveAsk> silent;
  int failures;
};

// Stamps: YY MM DD hh 00. Hourly on 5 April 2011: hour h is 11040500 + h·100
// and the day record and integrators are at 23:00; the hour-5 record's slot
// is also the day record's, which is read after the hour rows.
const FailureCase kCases[] = {
    {"hourly_clean", RunHourlyJob, ReportFile::Hourly, {2011, 4, 5}, {}, 0},
    {"hourly_one_hour_item", RunHourlyJob, ReportFile::Hourly, {2011, 4, 5}, {{kReal, 3, kHourly, 1104050500u}}, 1},
    {"hourly_dropped_real_and_word",
     RunHourlyJob,
     ReportFile::Hourly,
     {2011, 4, 5},
     {{kReal, 5, kHourly, 1104050000u}, {kInteger, 17, kHourly, 1104052300u}},
     2},
    {"hourly_day_record_and_integrator",
     RunHourlyJob,
     ReportFile::Hourly,
     {2011, 4, 5},
     {{kReal, 0, kDaily, 1104052300u}, {kInteger, 8, kIntegrators, 1104052300u}},
     2},
    {"daily_clean", RunDailyJob, ReportFile::Daily, {2011, 8, 10}, {}, 0},
    // August of a past year: the end (31 August) and start (31 July)
    // snapshots share slot 31.
    {"daily_both_snapshots_in_one_slot_and_a_day",
     RunDailyJob,
     ReportFile::Daily,
     {2011, 8, 10},
     {{kInteger, 2, kIntegrators, 1108312300u},
      {kInteger, 4, kIntegrators, 1107312300u},
      {kInteger, 17, kDaily, 1108032300u}},
     3},
    {"monthly_clean", RunMonthlyJob, ReportFile::Monthly, {2011, 4, 8}, {}, 0},
    {"monthly_word", RunMonthlyJob, ReportFile::Monthly, {2011, 4, 8}, {{kInteger, 17, kMonthly, 1104252300u}}, 1},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ArchiveFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ArchiveFailures, EndStatusAndClosingLineCountTheFailedExchanges) {
  const FailureCase& c = GetParam();
  ArchiveBench b;
  b.values.Parameter(3) = 25;
  b.host.picked = c.picked;
  for (const ArchiveAsk& a : c.silent) b.meter.Silent(a);
  const JobResult result = c.run(b.ctx);
  EXPECT_EQ(b.link.counters.timeouts, c.failures);
  // What the job returns is the count its status and its report name; the
  // report and its CSV copy were both written.
  EXPECT_EQ(result.failedExchanges, c.failures);
  EXPECT_EQ(result.filesWritten, 2);
  const std::vector<std::string> lines = b.Lines(c.file);
  ASSERT_FALSE(lines.empty());
  const long warnings = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("ВНИМАНИЕ", 0) == 0; });
  ASSERT_EQ(b.host.statusHistory.size(), 2u);
  if (c.failures == 0) {
    EXPECT_EQ(b.host.jobStatus, "Архивы записаны");
    EXPECT_EQ(warnings, 0);
  } else {
    EXPECT_EQ(b.host.jobStatus, "Архивы записаны, сбоев: " + std::to_string(c.failures));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(lines.back(), Warning(c.failures));
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ArchiveFailures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each run counts its own failures: a clean run after a failed one of the
// same slots writes no warning.
TEST(ArchiveFailuresAgain, ACleanRunAfterAFailedOneIsPlain) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 5};
  b.meter.Silent({kReal, 3, kHourly, 1104050500u});
  RunHourlyJob(b.ctx);
  const std::size_t first = b.Lines(ReportFile::Hourly).size();
  b.meter = ArchiveMeter{};
  b.meter.AttachTo(b.line);
  RunHourlyJob(b.ctx);
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны");
  const std::vector<std::string> lines = b.Lines(ReportFile::Hourly);
  EXPECT_EQ(lines[first - 1], Warning(1));
  EXPECT_EQ(lines.size(), 2 * first - 1);
  EXPECT_EQ(lines.back(), std::string(157, '_'));
}

}  // namespace
}  // namespace talvik::testing
