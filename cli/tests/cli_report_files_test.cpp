// One program per report file: four talvarc-cli processes reading meters of
// one serial number in the same minute into one report folder each write
// files of their own (the next free name, base_u2 ...), every file holding
// one whole report, byte for byte the report of a lone run.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>

#include "cli_options.h"
#include "cli_program_test.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using namespace testing;
constexpr int kDeadlineMs = kOneRunDeadlineMs;
// The monthly report's first line, as the meter's reporting month gives it (code page 1251 is ASCII here but for
// the Russian words, so the month is looked for alone).
constexpr const char kMonthTitleEnd[] = ":2011.02\r\n";

QStringList MonthlyRun(const MeterSimProcess& meter) {
  return {"--device", QString::fromStdString(meter.DevicePath()), "--monthly", "2011-02", "--csv", "--json", "--quiet"};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<fs::path> FilesEndingIn(const fs::path& dir, const std::string& ending) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().ends_with(ending)) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(CliReportFilesTest, FourProgramsOnOneMeterInOneMinuteWriteFourFilesEachOneReport) {
  // A lone run first, in a home of its own: the bytes every file must have.
  std::string lone;
  {
    TalvikHome alone;
    MeterSimProcess meter;
    CliProcess run(alone.Root(), MonthlyRun(meter));
    ASSERT_TRUE(run.Finish(kDeadlineMs));
    ASSERT_EQ(run.ExitCode(), kExitAllRead) << run.Err();
    const auto reports = FilesEndingIn(alone.Root() / "arc", "_mes.txt");
    ASSERT_EQ(reports.size(), 1u);
    lone = ReadFile(reports.front());
  }
  ASSERT_EQ(Count(lone, kMonthTitleEnd), 1u);

  TalvikHome home;
  std::vector<std::unique_ptr<MeterSimProcess>> meters;
  std::vector<std::unique_ptr<CliProcess>> runs;
  for (int i = 0; i < 4; ++i) meters.push_back(std::make_unique<MeterSimProcess>());
  for (int i = 0; i < 4; ++i) runs.push_back(std::make_unique<CliProcess>(home.Root(), MonthlyRun(*meters[i])));
  std::set<std::string> named;  // the files each run says it made
  for (auto& run : runs) {
    ASSERT_TRUE(run->Finish(kDeadlineMs));
    EXPECT_EQ(run->ExitCode(), kExitAllRead) << run->Err();
    const QJsonObject first =
        QJsonDocument::fromJson(QByteArray::fromStdString(run->Out().substr(0, run->Out().find('\n')))).object();
    const QJsonArray files = first.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 4) << run->Out();
    for (const auto& f : files) named.insert(f.toString().toStdString());
  }
  EXPECT_EQ(named.size(), 16u);  // no file named by two runs

  const auto reports = FilesEndingIn(home.Root() / "arc", "_mes.txt");
  ASSERT_EQ(reports.size(), 4u);
  // 40123D<minute>_mes.txt, then the next free names _u2, _u3, _u4 (runs split by a minute start again).
  const std::regex name(R"(40123D\d{4}_\d\d_\d\d_\d\d_\d\d(_u[234])?_mes\.txt)");
  for (const fs::path& report : reports) {
    SCOPED_TRACE(report.filename().string());
    EXPECT_TRUE(std::regex_match(report.filename().string(), name));
    EXPECT_TRUE(named.count(report.filename().string()));
    EXPECT_EQ(ReadFile(report), lone);
    // Its CSV copy: one table, one byte-order mark.
    const std::string csv = ReadFile(fs::path(report).replace_extension(".csv"));
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_EQ(Count(csv, "\xEF\xBB\xBF"), 1u);
    EXPECT_EQ(Count(csv, "2011.02\r\n"), 1u) << csv;
  }
  // A report of the identification and its empty companions: four sets of four, nothing left over.
  EXPECT_EQ(FilesEndingIn(home.Root() / "arc", ".txt").size(), 16u);
}

}  // namespace
}  // namespace talvik::cli
