// talvarc-cli on the lines that GPRS modems and serial-device servers bring:
// a meter whose every answer comes a little over the read's 3000 ms, and a
// line that sends every byte back at once. Each run must read what a run on
// a clean line reads, or count and say what it could not.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <fstream>
#include <map>
#include <sstream>

#include "cli_options.h"
#include "cli_process.h"
#include "metersim_process.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 170000;

using testing::ReadFile;

// The --json records of a run by job name.
std::map<QString, QJsonObject> Records(const std::string& out) {
  std::map<QString, QJsonObject> records;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    records[o[QStringLiteral("job")].toString()] = o;
  }
  return records;
}

// One run of the monthly job with --json into a folder of its own.
struct MonthlyRun {
  MonthlyRun(const TalvikHome& home, const char* name, std::vector<std::string> simArgs)
      : folder(home.Root() / name), sim(simArgs) {
    fs::create_directory(folder);
    cli = std::make_unique<CliProcess>(
        home.Root(), QStringList{QStringLiteral("--device"), QString::fromStdString(sim.DevicePath()),
                                 QStringLiteral("--monthly"), QStringLiteral("2011-03"), QStringLiteral("--json"),
                                 QStringLiteral("--out"), QString::fromStdString(folder.string())});
  }
  std::string Monthly() const {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().string().ends_with("_mes.txt")) return ReadFile(entry.path());
    return {};
  }
  fs::path folder;
  MeterSimProcess sim;
  std::unique_ptr<CliProcess> cli;
};

class CliLineFaultsTest : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  TalvikHome home;
};

TEST_P(CliLineFaultsTest, ReadsWhatACleanLineReads) {
  MonthlyRun clean(home, "clean", {});
  MonthlyRun faulty(home, "faulty", GetParam());
  ASSERT_TRUE(clean.cli->Finish(kDeadlineMs));
  ASSERT_TRUE(faulty.cli->Finish(kDeadlineMs));
  ASSERT_EQ(clean.cli->ExitCode(), kExitAllRead) << clean.cli->Err();
  EXPECT_EQ(faulty.cli->ExitCode(), kExitAllRead) << faulty.cli->Err();

  auto records = Records(faulty.cli->Out());
  auto reference = Records(clean.cli->Out());
  for (const QString& job : {QStringLiteral("identification"), QStringLiteral("monthly")}) {
    SCOPED_TRACE(job.toStdString());
    ASSERT_TRUE(records.count(job));
    QJsonObject values = records[job][QStringLiteral("values")].toObject();
    QJsonObject expected = reference[job][QStringLiteral("values")].toObject();
    values.remove(QStringLiteral("baseName"));  // the PC's minute
    expected.remove(QStringLiteral("baseName"));
    EXPECT_EQ(values, expected);
    EXPECT_EQ(records[job][QStringLiteral("failures")].toInt(), 0);
  }
  const std::string report = faulty.Monthly();
  EXPECT_FALSE(report.empty());
  EXPECT_EQ(report, clean.Monthly());
}

INSTANTIATE_TEST_SUITE_P(Lines, CliLineFaultsTest,
                         ::testing::Values(std::vector<std::string>{"--answer-delay-ms", "3100"},
                                           std::vector<std::string>{"--fault", "echo"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                           return std::string(info.index == 0 ? "EveryAnswer3100msLate" : "EchoingLine");
                         });

}  // namespace
}  // namespace talvik::cli
