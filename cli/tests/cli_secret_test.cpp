// No password leaves talvarc-cli: store addresses malformed in every way a
// hand can make them, given through --db, $TALVIK_DB and the settings file,
// with the real program against the simulated meter; the password is looked
// for in stdout, stderr, --json, every report and CSV file, the settings and
// the store. A bare word given as --db is refused.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>

#include "cli_options.h"
#include "cli_program_test.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using namespace testing;
constexpr int kDeadlineMs = kOneRunDeadlineMs;
constexpr const char kSecret[] = "Wq3-secret-Pz";

// PW stands for the password.
constexpr const char* kMalformed[] = {
    "postgresql://poller:PW@127.0.0.1:99999/talvik",        // a port out of range
    "postgresql://poller:PW@127.0.0.1 x/talvik",            // a blank
    "postgresql://poller:PW@[::1/talvik",                   // no "]"
    "postgresql://poller@127.0.0.1:1/talvik?password=PW",   // in the query
    "postgresql://poller:PW@127.0.0.1:1/talvik",            // well formed but for the password
    "poller:PW@127.0.0.1/talvik",                           // no scheme
};

std::string WithSecret(const char* pattern) {
  std::string s = pattern;
  s.replace(s.find("PW"), 2, kSecret);
  return s;
}

class CliSecretTest : public ::testing::Test {
 protected:
  CliSecretTest() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.Root() / "config").string()));
    qunsetenv("TALVIK_DB");
  }
  ~CliSecretTest() override {
    qunsetenv("TALVIK_DB");
    qunsetenv("XDG_CONFIG_HOME");
  }
  fs::path SettingsFile() const { return home.Root() / "config" / "talvik" / "talvarc.ini"; }

  // Every file under the home but the settings file the test wrote itself.
  void ExpectNoSecretInFiles(const fs::path& own) const {
    for (const auto& entry : fs::recursive_directory_iterator(home.Root())) {
      if (!entry.is_regular_file() || entry.path() == own) continue;
      EXPECT_EQ(ReadFile(entry.path()).find(kSecret), std::string::npos) << entry.path();
    }
  }

  TalvikHome home;
  MeterSimProcess meter;
};

QStringList MonthlyRun(const MeterSimProcess& meter) {
  return {"--device", QString::fromStdString(meter.DevicePath()), "--monthly", "2011-02", "--csv", "--json"};
}

void ExpectNoSecret(const CliProcess& run) {
  EXPECT_EQ(run.Out().find(kSecret), std::string::npos) << run.Out();
  EXPECT_EQ(run.Err().find(kSecret), std::string::npos) << run.Err();
}

TEST_F(CliSecretTest, OnTheCommandLineTheRunIsRefusedWithAnErrorObjectWithoutThePassword) {
  for (const char* pattern : kMalformed) {
    const std::string url = WithSecret(pattern);
    SCOPED_TRACE(url);
    CliProcess run(home.Root(), MonthlyRun(meter) << "--db" << QString::fromStdString(url));
    ASSERT_TRUE(run.Finish(kDeadlineMs));
    EXPECT_EQ(run.ExitCode(), kExitUsage) << run.Err();
    ExpectNoSecret(run);
    const QJsonObject error = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out())).object();
    EXPECT_TRUE(error.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("--db: "))) << run.Out();
    EXPECT_EQ(error.value(QStringLiteral("exit")).toInt(), kExitUsage);
    for (const char* command : {"history", "summary"}) {
      CliProcess other(home.Root(), {command, "--serial", "40123", "--db", QString::fromStdString(url)});
      ASSERT_TRUE(other.Finish(kDeadlineMs));
      EXPECT_NE(other.ExitCode(), 0);
      ExpectNoSecret(other);
    }
  }
  ExpectNoSecretInFiles({});
  EXPECT_TRUE(fs::is_empty(home.Root() / "arc"));  // refused before any reading
}

TEST_F(CliSecretTest, FromTheEnvironmentAndTheSettingsTheJobsRunAndSayNotStoredWithoutThePassword) {
  for (const bool fromSettings : {false, true}) {
    for (const char* pattern : kMalformed) {
      const std::string url = WithSecret(pattern);
      SCOPED_TRACE(url + (fromSettings ? " (settings)" : " (TALVIK_DB)"));
      if (fromSettings) {
        fs::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile()) << "[store]\nurl=\"" << url << "\"\n";
      } else {
        qputenv("TALVIK_DB", QByteArray::fromStdString(url));
      }
      const std::string settingsBefore = ReadFile(SettingsFile());
      CliProcess run(home.Root(), MonthlyRun(meter));
      ASSERT_TRUE(run.Finish(kDeadlineMs));
      qunsetenv("TALVIK_DB");
      EXPECT_EQ(run.ExitCode(), kExitNotStored) << run.Err();  // the jobs ran, the store has none of it
      ExpectNoSecret(run);
      const char* source = fromSettings ? "в базу не записано: файл настроек (store/url): "
                                        : "в базу не записано: TALVIK_DB: ";
      EXPECT_NE(run.Err().find(source), std::string::npos) << run.Err();
      EXPECT_NE(run.Out().find("\"not_stored\":"), std::string::npos) << run.Out();
      EXPECT_EQ(ReadFile(SettingsFile()), settingsBefore);  // only read, never rewritten
      for (const char* command : {"history", "summary"}) {
        CliProcess other(home.Root(), {command, "--serial", "40123"});
        ASSERT_TRUE(other.Finish(kDeadlineMs));
        ExpectNoSecret(other);
      }
      ExpectNoSecretInFiles(SettingsFile());
    }
  }
  // The reports (four of an identification) and the monthly CSV copy were made and looked at.
  int reports = 0, copies = 0;
  for (const auto& entry : fs::directory_iterator(home.Root() / "arc")) {
    reports += entry.path().extension() == ".txt";
    copies += entry.path().extension() == ".csv";
  }
  EXPECT_GE(reports, 4);
  EXPECT_GE(copies, 1);
}

TEST_F(CliSecretTest, ASecondDbIsBadUsageForEveryCommand) {
  const QStringList twice{"--db", "/srv/a.sqlite", "--db", "/srv/b.sqlite"};
  for (const QStringList& args : {QStringList{"--port", "1"} + twice,
                                  QStringList{"history", "--serial", "40123", "--daily", "2011-02"} + twice,
                                  QStringList{"summary", "2011-02"} + twice}) {
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    CliProcess run(home.Root(), args);
    ASSERT_TRUE(run.Finish(kDeadlineMs));
    EXPECT_EQ(run.ExitCode(), kExitUsage);
    EXPECT_NE(run.Err().find("--db задан дважды"), std::string::npos) << run.Err();
  }
}

TEST_F(CliSecretTest, ABareWordIsNoStoreAndMakesNoFile) {
  const fs::path here = fs::current_path();
  fs::current_path(home.Root());
  CliProcess run(home.Root(), {"--port", "1", "--db", "talvik"});
  ASSERT_TRUE(run.Finish(kDeadlineMs));
  fs::current_path(here);
  EXPECT_EQ(run.ExitCode(), kExitUsage);
  EXPECT_NE(run.Err().find("--db: «talvik» — не адрес базы"), std::string::npos) << run.Err();
  EXPECT_FALSE(fs::exists(home.Root() / "talvik"));
}

}  // namespace
}  // namespace talvik::cli
