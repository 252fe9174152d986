// talvarc-cli summary from a store the command line filled: two simulated
// meters, one read for the whole month and one without its daily records;
// the figures are those worked out from the integrators the simulators were
// given, the incomplete meter says so, and the files are where they belong.
#include <gtest/gtest.h>

#include <QStringList>

#include <fstream>
#include <sstream>

#include "cli_options.h"
#include "cli_process.h"
#include "cp1251.h"
#include "metersim_process.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using talvik::testing::MeterSimProcess;
using talvik::testing::TalvikHome;
using testing::CliProcess;

constexpr int kDeadlineMs = 120000;

using testing::ReadFile;

// Maximum flow 500 on channels 1 and 2: counters at 2 decimals, raw counts / 10.
const std::vector<std::string> kMeter{
    "--set", "param 10 500", "--set", "param 20 500", "--set", "param 30 500", "--set", "param 40 500",
    // The integrators at the end of 31 January and of 28 February 2011.
    "--set", "integrator 1101312300 0 1000", "--set", "integrator 1102282300 0 3000",   // M1 +2000 -> 200.00 t
    "--set", "integrator 1101312300 1 500", "--set", "integrator 1102282300 1 1500",    // M2 +1000 -> 100.00 t
    "--set", "integrator 1101312300 2 0", "--set", "integrator 1102282300 2 0",
    "--set", "integrator 1101312300 3 0", "--set", "integrator 1102282300 3 0",
    "--set", "integrator 1101312300 4 5000", "--set", "integrator 1102282300 4 7500",   // Q1 +2500 -> 250.00 Gcal
    "--set", "integrator 1101312300 6 100", "--set", "integrator 1102282300 6 350",     // Q2 +250 -> 25.00 Gcal
    "--set", "integrator 1101312300 5 0", "--set", "integrator 1102282300 5 6720000",   // B1 672.00 h
    "--set", "integrator 1101312300 7 0", "--set", "integrator 1102282300 7 6000000",   // B2 600.00 h
    "--set", "integrator 1101312300 8 0", "--set", "integrator 1102282300 8 6720000",
    // Every day 24 h of mains and of both systems, but 3 February 6 h less on system 2.
    "--set", "archive 1 * 5 240000", "--set", "archive 1 * 7 240000", "--set", "archive 1 * 8 240000",
    "--set", "archive 1 * 17 0", "--set", "archive 1 1102032300 7 180000",
    // Abnormal situations on 5 February (T1 below range) and 9 February (G1 above).
    "--set", "archive 1 1102052300 17 4096", "--set", "archive 1 1102092300 17 2"};

TEST(CliSummaryTest, TheMonthsFiguresFromTheStoreAndAnIncompleteMeter) {
  TalvikHome home;
  std::vector<std::string> second = kMeter;
  // The second meter's clock stands at 2011-04-08 14:05, years behind the PC's.
  second.insert(second.end(), {"--set", "param 0 555", "--set", "clock 1104081405"});
  MeterSimProcess full(kMeter);
  MeterSimProcess partial(second);
  CliProcess readFull(home.Root(), {"--device", QString::fromStdString(full.DevicePath()), "--daily", "2011-02", "--quiet"});
  CliProcess readPartial(home.Root(), {"--device", QString::fromStdString(partial.DevicePath()), "--monthly", "2011-02", "--current", "--quiet"});
  ASSERT_TRUE(readFull.Finish(kDeadlineMs));
  ASSERT_TRUE(readPartial.Finish(kDeadlineMs));
  ASSERT_EQ(readFull.ExitCode(), kExitAllRead) << readFull.Err();
  ASSERT_EQ(readPartial.ExitCode(), kExitAllRead) << readPartial.Err();

  CliProcess summary(home.Root(), {"summary", "2011-02", "--csv"});
  ASSERT_TRUE(summary.Finish(kDeadlineMs));
  EXPECT_EQ(summary.ExitCode(), kExitSomeFailed) << summary.Err();  // one meter incomplete
  const std::string text = Utf8FromCp1251(ReadFile(home.Root() / "arc" / "svodka_2011_02.txt"));
  EXPECT_EQ(text.rfind("Сводка потребления за месяц:2011.02\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("| -                    | 40123     | Гкал |      250.00 |       25.00 | т    |      200.00 |"
                      "      100.00 |        0.00 |        0.00 |      672.00 |      600.00 |     0.00 |     6.00 | 0       | "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| -                    | 555       | Гкал | неполные данные: 29 дней"), std::string::npos) << text;
  EXPECT_NE(text.find("Узлов с неполными данными: 1 (в итоги не входят)\r\n"), std::string::npos) << text;
  // The same table on stdout, in UTF-8.
  EXPECT_NE(summary.Out().find("неполные данные: 29 дней"), std::string::npos) << summary.Out();
  EXPECT_TRUE(fs::exists(home.Root() / "arc" / "svodka_2011_02.csv"));

  // Under the table, what needs a person: the full meter's two abnormal days
  // since the first, the other's month without daily records and its clock.
  const std::string& out = summary.Out();
  EXPECT_NE(out.find("\nТребуют внимания:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Прибор 40123: НС в суточном архиве: T1< G1> (записей: 2), с 2011-02-05 00:00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Прибор 555: нет суточных записей за месяц, с 2011-02-01 00:00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Прибор 555: часы прибора расходятся с ПК на -"), std::string::npos) << out;
  EXPECT_NE(out.find("(прибор 2011-04-08 14:05:"), std::string::npos) << out;
  EXPECT_EQ(out.find("  Прибор 40123: часы"), std::string::npos) << out;  // its clock runs with the PC's
  EXPECT_EQ(out.find("  Прибор 40123: суточных"), std::string::npos) << out;

  // The tolerance is the operator's, within a day; anything else is bad usage.
  CliProcess badTolerance(home.Root(), {"summary", "2011-02", "--clock-tolerance", "1441"});
  ASSERT_TRUE(badTolerance.Finish(kDeadlineMs));
  EXPECT_EQ(badTolerance.ExitCode(), kExitUsage);
  EXPECT_NE(badTolerance.Err().find("--clock-tolerance: минуты 0..1440, а не \"1441\""), std::string::npos)
      << badTolerance.Err();
}

}  // namespace
}  // namespace talvik::cli
