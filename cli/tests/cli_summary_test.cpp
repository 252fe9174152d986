// talvarc-cli summary from a store the command line filled: two simulated
// meters, one read for the whole month and one without its daily records;
// the figures are those worked out from the integrators the simulators were
// given, the incomplete meter says so, and the files are where they belong.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
  EXPECT_NE(text.find("\r\nПериод: с 01.02.2011 00:00 по 28.02.2011 24:00\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("| -                    | 40123     | Гкал |      250.00 |       25.00 | т    |      200.00 |"
                      "      100.00 |        0.00 |        0.00 |      672.00 |      600.00 |        0.00 |        6.00 | 0       | "),
            std::string::npos)
      << text;
  // No snapshot and no day: the 28 days of February, not 29.
  EXPECT_NE(text.find("| -                    | 555       | Гкал | нет показаний интеграторов на 31.01.2011 24:00; нет "
                      "показаний интеграторов на 28.02.2011 24:00"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" | Тнс: нет данных за 28 дн. | 28      | "), std::string::npos) << text;
  EXPECT_NE(text.find("Приборов в итогах тепла, массы и наработки: 1 из 2\r\nПриборов в итогах Тнс: 1 из 2\r\n"),
            std::string::npos)
      << text;
  // The same table on stdout, in UTF-8.
  EXPECT_NE(summary.Out().find("Тнс: нет данных за 28 дн."), std::string::npos) << summary.Out();
  EXPECT_TRUE(fs::exists(home.Root() / "arc" / "svodka_2011_02.csv"));

  // Under the table, what needs a person: the full meter's two abnormal days
  // since the first, the other's month without daily records and its clock.
  const std::string& out = summary.Out();
  EXPECT_NE(out.find("\nТребуют внимания:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Прибор 40123: НС в суточном архиве: T1< G1> (записей: 2): 05.02, 09.02, с 2011-02-05 00:00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Прибор 555: нет суточных данных за 28 дн.: 01.02–28.02, с 2011-02-01 00:00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Прибор 555: часы прибора расходятся с ПК на -"), std::string::npos) << out;
  EXPECT_NE(out.find("(прибор 2011-04-08 14:05:"), std::string::npos) << out;
  EXPECT_EQ(out.find("  Прибор 40123: часы"), std::string::npos) << out;  // its clock runs with the PC's
  EXPECT_EQ(out.find("  Прибор 40123: нет суточных"), std::string::npos) << out;
  EXPECT_NE(out.find("  Прибор 555: нет показаний интеграторов на 31.01.2011 24:00, с 2011-01-31 00:00\n"), std::string::npos)
      << out;

  // --json: one object with the rows, the totals and the list.
  CliProcess json(home.Root(), {"summary", "2011-02", "--json"});
  ASSERT_TRUE(json.Finish(kDeadlineMs));
  EXPECT_EQ(json.ExitCode(), kExitSomeFailed) << json.Err();
  const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out())).object();
  EXPECT_EQ(doc.value("job").toString(), QStringLiteral("month-summary"));
  EXPECT_EQ(doc.value("month").toString(), QStringLiteral("2011-02"));
  const QJsonArray rows = doc.value("rows").toArray();
  ASSERT_EQ(rows.size(), 2);
  const QJsonObject fullRow = rows[0].toObject();
  EXPECT_EQ(fullRow.value("serial").toString(), QStringLiteral("40123"));
  EXPECT_EQ(fullRow.value("unit").toString(), QStringLiteral("Гкал"));
  EXPECT_EQ(fullRow.value("period").toString(), QStringLiteral("с 01.02.2011 00:00 по 28.02.2011 24:00"));
  EXPECT_DOUBLE_EQ(fullRow.value("q1").toDouble(), 250.0);
  EXPECT_DOUBLE_EQ(fullRow.value("q2").toDouble(), 25.0);
  EXPECT_DOUBLE_EQ(fullRow.value("m1").toDouble(), 200.0);
  EXPECT_DOUBLE_EQ(fullRow.value("b2").toDouble(), 600.0);
  EXPECT_DOUBLE_EQ(fullRow.value("tns2").toDouble(), 6.0);
  EXPECT_EQ(fullRow.value("mark").toString(), QString());
  const QJsonObject partialRow = rows[1].toObject();
  EXPECT_TRUE(partialRow.value("q1").isNull());
  EXPECT_TRUE(partialRow.value("tns1").isNull());
  EXPECT_EQ(partialRow.value("missing_days").toInt(), 28);
  EXPECT_EQ(partialRow.value("tns_mark").toString(), QStringLiteral("Тнс: нет данных за 28 дн."));
  const QJsonArray totals = doc.value("totals").toArray();
  ASSERT_EQ(totals.size(), 1);
  EXPECT_EQ(totals[0].toObject().value("meters").toInt(), 1);
  EXPECT_DOUBLE_EQ(totals[0].toObject().value("q1").toDouble(), 250.0);
  bool named = false;
  for (const QJsonValue& item : doc.value("attention").toArray())
    named = named || (item.toObject().value("serial").toString() == QStringLiteral("555") &&
                      item.toObject().value("kind").toString() == QStringLiteral("daily-records"));
  EXPECT_TRUE(named) << json.Out();

  // Its errors are the error object the jobs' --json writes.
  CliProcess badMonth(home.Root(), {"summary", "2011-13", "--json"});
  ASSERT_TRUE(badMonth.Finish(kDeadlineMs));
  EXPECT_EQ(badMonth.ExitCode(), kExitUsage);
  EXPECT_EQ(badMonth.Out(), "{\"error\":\"месяц ГГГГ-ММ или last-month, а не \\\"2011-13\\\"\",\"exit\":2}\n");

  // By each meter's reporting day (25): from 26 January to 25 February.
  CliProcess byDay(home.Root(), {"summary", "2011-02", "--reporting-day"});
  ASSERT_TRUE(byDay.Finish(kDeadlineMs));
  EXPECT_NE(byDay.Out().find("\nПериод: с 26.01.2011 00:00 по 25.02.2011 24:00 (отчетный день 25, приборов: 2)\n"),
            std::string::npos)
      << byDay.Out();

  // The tolerance is the operator's, within a day; anything else is bad usage.
  CliProcess badTolerance(home.Root(), {"summary", "2011-02", "--clock-tolerance", "1441"});
  ASSERT_TRUE(badTolerance.Finish(kDeadlineMs));
  EXPECT_EQ(badTolerance.ExitCode(), kExitUsage);
  EXPECT_NE(badTolerance.Err().find("--clock-tolerance: минуты 0..1440, а не \"1441\""), std::string::npos)
      << badTolerance.Err();
}

}  // namespace
}  // namespace talvik::cli

namespace talvik::cli {
namespace {

// The numbers of the daily report's block «Прирост интеграторов за месяц:»:
// М1..М4, Q1, Q2, В1, В2, in its order.
std::vector<double> GrowthBlock(const std::string& report) {
  std::vector<double> numbers;
  std::istringstream in(report.substr(report.find("Прирост интеграторов за месяц:")));
  for (std::string line; std::getline(in, line) && numbers.size() < 8;) {
    const std::size_t colon = line.find(" : ");
    if (colon == std::string::npos || line.find("Тепловая") != std::string::npos) continue;
    numbers.push_back(std::stod(line.substr(colon + 3)));
  }
  return numbers;
}

// A clean February on the built-in simulated meter (maximum flows 50, 50, 20,
// 20: 3 decimals, counters / 100), read by the daily job: per day M1 +30000,
// M2 +29000, M3 +5000, M4 +2500, Q1 +900, Q2 +150 raw, В1 and В2 +235000
// (1/10000 h); over 28 days 8400.000, 8120.000, 1400.000, 700.000 t,
// 252.000 and 42.000 Gcal, 658.00 h each. The summary gives the daily
// report's growth block number for number.
TEST(CliSummaryTest, ACleanMonthIsTheDailyReportsGrowthBlock) {
  TalvikHome home;
  MeterSimProcess meter(std::vector<std::string>{});
  CliProcess read(home.Root(), {"--device", QString::fromStdString(meter.DevicePath()), "--daily", "2011-02", "--quiet"});
  ASSERT_TRUE(read.Finish(kDeadlineMs));
  ASSERT_EQ(read.ExitCode(), kExitAllRead) << read.Err();
  std::string report;
  for (const auto& entry : fs::directory_iterator(home.Root() / "arc"))
    if (entry.path().filename().string().ends_with("_sut.txt")) report = Utf8FromCp1251(ReadFile(entry.path()));
  ASSERT_FALSE(report.empty());
  const std::vector<double> block = GrowthBlock(report);
  const std::vector<double> byHand{8400, 8120, 1400, 700, 252, 42, 658, 658};
  ASSERT_EQ(block.size(), byHand.size()) << report;
  for (std::size_t i = 0; i < byHand.size(); ++i) EXPECT_DOUBLE_EQ(block[i], byHand[i]) << i;

  CliProcess summary(home.Root(), {"summary", "2011-02", "--json"});
  ASSERT_TRUE(summary.Finish(kDeadlineMs));
  const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(summary.Out())).object();
  ASSERT_EQ(doc.value("rows").toArray().size(), 1) << summary.Out();
  const QJsonObject row = doc.value("rows").toArray()[0].toObject();
  const char* const names[8] = {"m1", "m2", "m3", "m4", "q1", "q2", "b1", "b2"};
  for (std::size_t i = 0; i < byHand.size(); ++i) EXPECT_DOUBLE_EQ(row.value(names[i]).toDouble(), block[i]) << names[i];
  EXPECT_DOUBLE_EQ(row.value("tns1").toDouble(), 11.2);  // Tc 239000 a day: 0.4 h a day beside В1
}

}  // namespace
}  // namespace talvik::cli
