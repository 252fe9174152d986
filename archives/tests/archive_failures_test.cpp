// The archive jobs when exchanges use up their attempts: the end status
// names how many, and the report gets one closing warning line counting the
// printed values those exchanges left, as many as its CSV copy leaves empty;
// a job without a failed exchange keeps the plain status and no warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive_csv.h"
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
  int failures;      // exchanges: the status
  int failedValues;  // printed values they left: the closing line
};

// Stamps: YY MM DD hh 00. Hourly on 5 April 2011: hour h is 11040500 + h·100
// and the day record and integrators are at 23:00; the hour-5 record's slot
// is also the day record's, which is read after the hour rows.
const FailureCase kCases[] = {
    {"hourly_clean", RunHourlyJob, ReportFile::Hourly, {2011, 4, 5}, {}, 0, 0},
    {"hourly_one_hour_item", RunHourlyJob, ReportFile::Hourly, {2011, 4, 5}, {{kReal, 3, kHourly, 1104050500u}}, 1, 1},
    // The real read of B1 is dropped (its integer read is printed): only the word.
    {"hourly_dropped_real_and_word",
     RunHourlyJob,
     ReportFile::Hourly,
     {2011, 4, 5},
     {{kReal, 5, kHourly, 1104050000u}, {kInteger, 17, kHourly, 1104052300u}},
     2,
     1},
    {"hourly_day_record_and_integrator",
     RunHourlyJob,
     ReportFile::Hourly,
     {2011, 4, 5},
     {{kReal, 0, kDaily, 1104052300u}, {kInteger, 8, kIntegrators, 1104052300u}},
     2,
     2},
    {"daily_clean", RunDailyJob, ReportFile::Daily, {2011, 8, 10}, {}, 0, 0},
    // August of a past year: the end (31 August) and start (31 July)
    // snapshots share slot 31. The end M3 is printed twice (end value and
    // growth), the start Q1 once (in the growth).
    {"daily_both_snapshots_in_one_slot_and_a_day",
     RunDailyJob,
     ReportFile::Daily,
     {2011, 8, 10},
     {{kInteger, 2, kIntegrators, 1108312300u},
      {kInteger, 4, kIntegrators, 1107312300u},
      {kInteger, 17, kDaily, 1108032300u}},
     3,
     4},
    {"monthly_clean", RunMonthlyJob, ReportFile::Monthly, {2011, 4, 8}, {}, 0, 0},
    {"monthly_word", RunMonthlyJob, ReportFile::Monthly, {2011, 4, 8}, {{kInteger, 17, kMonthly, 1104252300u}}, 1, 1},
    // Only a dropped real read failed: every printed value is good, so no
    // closing line, while the status still names the exchange.
    {"monthly_only_a_dropped_real", RunMonthlyJob, ReportFile::Monthly, {2011, 4, 8},
     {{kReal, 8, kMonthly, 1104252300u}}, 1, 0},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ArchiveFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ArchiveFailures, EndStatusCountsTheFailedExchangesAndTheClosingLineTheValuesTheyLeft) {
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
  EXPECT_EQ(b.host.jobStatus,
            c.failures == 0 ? "Архивы записаны" : "Архивы записаны, сбоев: " + std::to_string(c.failures));
  if (c.failedValues == 0) {
    EXPECT_EQ(warnings, 0);
  } else {
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(lines.back(), Warning(c.failedValues));
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ArchiveFailures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked by hand: which printed values each silent exchange spoils. The
// closing line's count, the values worked out here, the empty fields of the
// CSV copy and the CSV's own count row must all agree. Every record carries
// an abnormal-situation word, so that an empty НС field means a failed word.
struct ValueCase {
  const char* name;
  JobResult (*run)(ArchiveJobContext&);
  ReportFile file;
  PcDateTime picked;
  std::uint8_t kind;                  // of the records whose words are set
  std::vector<std::uint32_t> stamps;  // of those records
  std::vector<ArchiveAsk> silent;
  int failedValues;
};

std::vector<std::uint32_t> Stamps(std::uint32_t first, std::uint32_t step, int count) {
  std::vector<std::uint32_t> v;
  for (int i = 0; i < count; ++i) v.push_back(first + step * static_cast<std::uint32_t>(i));
  return v;
}

constexpr std::uint32_t kHour0 = 1104050000u;  // 5 April 2011, 00:00
constexpr std::uint32_t kApril5 = 1104052300u;

const ValueCase kValueCases[] = {
    {"hourly",
     RunHourlyJob,
     ReportFile::Hourly,
     {2011, 4, 5},
     kHourly,
     Stamps(kHour0, 100, 24),
     {
         {kReal, 5, kHourly, kHour0 + 200},            // dropped: B1 comes from the integer read
         {kInteger, 5, kHourly, kHour0 + 200},         // 1: hour 2's B1
         {kReal, 9, kHourly, kHour0 + 700},            // 1: hour 7's T1
         {kInteger, 17, kHourly, kHour0 + 700},        // 1: hour 7's word (its "*" and table row)
         {kReal, 8, kDaily, kApril5},                  // dropped
         {kInteger, 8, kDaily, kApril5},               // 4: the day's Tc, Toc, Tнc1, Tнc2
         {kInteger, 4, kIntegrators, kApril5},         // 1: Q1
     },
     8},
    {"daily",
     RunDailyJob,
     ReportFile::Daily,
     {2011, 8, 10},
     kDaily,
     Stamps(1108012300u, 10000, 31),
     {
         {kInteger, 2, kIntegrators, 1108312300u},  // 2: the end M3 and its growth
         {kInteger, 4, kIntegrators, 1107312300u},  // 1: the growth of Q1 (the start is not printed)
         {kInteger, 17, kDaily, 1108032300u},       // 1: day 3's word
         {kReal, 7, kDaily, 1108052300u},           // dropped
         {kInteger, 7, kDaily, 1108052300u},        // 1: day 5's B2
         {kReal, 12, kDaily, 1108202300u},          // 1: day 20's T4
         {kReal, 5, kDaily, 1108212300u},           // dropped
     },
     6},
    {"monthly",
     RunMonthlyJob,
     ReportFile::Monthly,
     {2011, 4, 8},
     kMonthly,
     {1104252300u},
     {
         {kReal, 5, kMonthly, 1104252300u},      // dropped
         {kReal, 7, kMonthly, 1104252300u},      // dropped
         {kReal, 13, kMonthly, 1104252300u},     // 1: P1
         {kInteger, 17, kMonthly, 1104252300u},  // 1: the word
     },
     2},
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  text.erase(0, 3);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) break;
    std::vector<std::string> fields;
    const std::string line = text.substr(pos, end - pos);
    for (std::size_t f = 0;;) {
      const std::size_t semi = line.find(';', f);
      fields.push_back(line.substr(f, semi == std::string::npos ? std::string::npos : semi - f));
      if (semi == std::string::npos) break;
      f = semi + 1;
    }
    rows.push_back(fields);
    pos = end + 2;
  }
  return rows;
}

class ArchiveFailedValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ArchiveFailedValues, TheClosingLineCountsThePrintedValuesTheCsvLeavesEmpty) {
  const ValueCase& c = GetParam();
  ArchiveBench b;
  b.values.Parameter(3) = 25;
  b.host.picked = c.picked;
  for (std::uint32_t stamp : c.stamps) b.meter.Integer(c.kind, stamp, 17, 1u << 12);
  for (const ArchiveAsk& a : c.silent) b.meter.Silent(a);
  const JobResult result = c.run(b.ctx);
  // The status keeps counting exchanges, the dropped real reads among them.
  EXPECT_EQ(result.failedExchanges, static_cast<int>(c.silent.size()));
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны, сбоев: " + std::to_string(c.silent.size()));

  const std::vector<std::string> lines = b.Lines(c.file);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), Warning(c.failedValues));

  const auto rows = CsvRows(CsvPathOf(b.files, c.file));
  ASSERT_GE(rows.size(), 2u);
  int emptyFields = 0;
  for (std::size_t r = 0; r + 1 < rows.size(); ++r)
    emptyFields += static_cast<int>(std::count(rows[r].begin(), rows[r].end(), std::string()));
  EXPECT_EQ(emptyFields, c.failedValues);
  ASSERT_EQ(rows.back().size(), 2u);
  EXPECT_EQ(rows.back()[0], "Пустых значений (сбой обмена)");
  EXPECT_EQ(rows.back()[1], std::to_string(c.failedValues));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ArchiveFailedValues, ::testing::ValuesIn(kValueCases),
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
