// The month's summary worked out by hand: growth of the integrators through
// the counter divisor, hours, abnormal hours from the day records, a wrap
// across 2^32 the days account for and a reset they do not, the marks of a
// row whose figures or Тнс cannot be given, the totals with their counts,
// the period, and the CSV copy.
#include <gtest/gtest.h>

#include <sstream>

#include "month_rules.h"
#include "month_summary.h"

namespace talvik::summary {
namespace {

IntegratorSnapshot Snapshot(std::array<double, 9> items) {
  IntegratorSnapshot s;
  s.items = items;
  s.ok.fill(true);
  return s;
}

ArchiveRecord Day(double b1, double b2, double tc) {
  ArchiveRecord r;
  r.items[4] = 0.5;   // W1, Gcal/h
  r.items[6] = 0.25;  // W2
  r.items[5] = b1;
  r.items[7] = b2;
  r.items[8] = tc;
  r.ok.fill(true);
  r.wordOk = true;
  return r;
}

// February 2011 (28 days) of one meter in Gcal with masses; heat and mass at
// 1 decimal (divisor 1), so raw counts read as they stand.
MeterMonth Complete() {
  MeterMonth m;
  m.node = "Котельная 1";
  m.serial = "40123";
  m.identified = true;
  m.unit.text = "Гкал";
  for (auto& slot : m.format.slots) slot.decimals = 1;
  m.format.slots[17].decimals = 2;  // Q2 at two decimals: divisor 10
  m.period = CalendarPeriod(2011, 2);
  m.start = Snapshot({1000, 2000, 0, 0, 5000, 240000, 700, 230000, 250000});
  //                 M1 +240  M2 +120       Q1 +12.5  B1 +672 h  Q2 +155 -> 15.50  B2 +600 h  Tc
  m.end = Snapshot({1240, 2120, 0, 0, 5012.5, 240000 + 6720000, 855, 230000 + 6000000, 250000 + 6720000});
  for (int d = 1; d <= 28; ++d) m.days.push_back(Day(240000, d == 3 ? 180000 : 240000, 240000));  // day 3: 6 h off on system 2
  m.lastRead = "2011-03-01 02:10:00";
  m.lastCleanJob = "2011-03-01 02:10:00";
  return m;
}

TEST(MonthSummaryTest, FiguresAreTheIntegratorsGrowthAndTheDaysAbnormalHours) {
  const CounterDivisor divisor;
  const MeterFigures f = Figures(Complete(), divisor);
  ASSERT_TRUE(f.counted);
  ASSERT_TRUE(f.abnormalCounted);
  EXPECT_EQ(f.missingDays, 0);
  EXPECT_DOUBLE_EQ(f.heat[0], 12.5);
  EXPECT_DOUBLE_EQ(f.heat[1], 15.5);
  EXPECT_DOUBLE_EQ(f.mass[0], 240);
  EXPECT_DOUBLE_EQ(f.mass[1], 120);
  EXPECT_DOUBLE_EQ(f.hours[0], 672);
  EXPECT_DOUBLE_EQ(f.hours[1], 600);
  EXPECT_DOUBLE_EQ(f.abnormal[0], 0);
  EXPECT_DOUBLE_EQ(f.abnormal[1], 6);
}

// Q1 below its start. The days give 0.5 Gcal/h × 24 h × 28 = 336 Gcal (raw
// 336 at divisor 1). A wrap from 4294967000 to 40 grows 296 + 40 = 336: taken.
// From 4294967004 to 40 it grows 332, 1.2 % short: not taken. From 5000 to 12
// the wrap would be about 4.29e9: a reset, never taken.
TEST(MonthSummaryTest, AWrapTheDaysAccountForIsTakenAResetIsNot) {
  const CounterDivisor divisor;
  struct Case {
    const char* what;
    double start, end;
    bool taken;
    double q1;
    const char* mark;
  };
  const Case cases[] = {
      {"a wrap", 4294967000, 40, true, 336, ""},
      {"within 1 %: 333", 4294967003, 40, true, 333, ""},
      {"1.2 % short", 4294967004, 40, false, 0, "требует проверки: Q1 уменьшился с 4294967004,0 до 40,0"},
      {"a reset", 5000, 12, false, 0, "требует проверки: Q1 уменьшился с 5000,0 до 12,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterMonth m = Complete();
    m.start->items[4] = c.start;
    m.end->items[4] = c.end;
    const std::vector<MeterMonth> meters{m};
    const MeterFigures f = Figures(m, divisor);
    EXPECT_EQ(f.counted, c.taken);
    if (c.taken) {
      EXPECT_DOUBLE_EQ(f.heat[0], c.q1);
    }
    EXPECT_EQ(MarksOf(meters, 0, f, divisor, ',').figures, c.mark);
  }
  // With a day missing the days account for nothing: the wrap is not taken.
  MeterMonth m = Complete();
  m.start->items[4] = 4294967000;
  m.end->items[4] = 40;
  m.days[9].reset();
  EXPECT_FALSE(Figures(m, divisor).counted);
}

TEST(MonthSummaryTest, EachMarkSaysWhatIsMissingAndTheDaysAgree) {
  const CounterDivisor divisor;
  struct Case {
    const char* what;
    void (*spoil)(MeterMonth&);
    int missing;
    bool counted, abnormalCounted;
    const char* figures;
    const char* abnormal;
  };
  const Case cases[] = {
      {"a day not stored", [](MeterMonth& m) { m.days[4].reset(); }, 1, true, false, "", "Тнс: нет данных за 1 дн."},
      {"a failed item", [](MeterMonth& m) { m.days[9]->ok[12] = false; }, 1, true, false, "", "Тнс: нет данных за 1 дн."},
      {"a failed word", [](MeterMonth& m) { m.days[9]->wordOk = false; }, 1, true, false, "", "Тнс: нет данных за 1 дн."},
      {"no end snapshot", [](MeterMonth& m) { m.end.reset(); }, 0, false, true,
       "нет показаний интеграторов на 28.02.2011 24:00", ""},
      {"a failed start snapshot", [](MeterMonth& m) { m.start->ok[4] = false; }, 0, false, true,
       "показания интеграторов на 31.01.2011 24:00 со сбоем обмена", ""},
      {"last day and its snapshot", [](MeterMonth& m) { m.days[27].reset(), m.end.reset(); }, 1, false, false,
       "нет показаний интеграторов на 28.02.2011 24:00", "Тнс: нет данных за 1 дн."},
      {"no good identification", [](MeterMonth& m) { m.identified = false; }, 0, false, true,
       "нет исправной идентификации", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterMonth m = Complete();
    c.spoil(m);
    const std::vector<MeterMonth> meters{m};
    const MeterFigures f = Figures(m, divisor);
    EXPECT_EQ(f.missingDays, c.missing);
    EXPECT_EQ(f.counted && m.identified, c.counted);
    EXPECT_EQ(f.abnormalCounted, c.abnormalCounted);
    const RowMarks marks = MarksOf(meters, 0, f, divisor, ',');
    EXPECT_EQ(marks.figures, c.figures);
    EXPECT_EQ(marks.abnormal, c.abnormal);
  }
}

// The two miscounts of before: January with its opening snapshot missing
// (said «32 дня») and a meter failed on days 19-30 whose end snapshot failed
// too (13 in the table, 12 in the list). Now the days are the days.
TEST(MonthSummaryTest, TheTableAndTheListCountTheSameDays) {
  const CounterDivisor divisor;
  MeterMonth january = Complete();
  january.period = CalendarPeriod(2011, 1);
  january.days.assign(31, Day(240000, 240000, 240000));
  january.start.reset();
  MeterMonth failed = january;
  failed.serial = "555";
  failed.start = Complete().start;
  failed.end->ok[0] = false;
  for (int d = 19; d <= 30; ++d) failed.days[static_cast<std::size_t>(d - 1)].reset();
  const std::vector<MeterMonth> meters{january, failed};
  const std::vector<std::string> lines = SummaryLines(2011, 1, meters, divisor, ',');
  EXPECT_NE(lines[6].find("| нет показаний интеграторов на 31.12.2010 24:00 "), std::string::npos) << lines[6];
  EXPECT_NE(lines[6].find("| 0       | "), std::string::npos) << lines[6];
  EXPECT_NE(lines[7].find("| показания интеграторов на 31.01.2011 24:00 со сбоем обмена "), std::string::npos) << lines[7];
  EXPECT_NE(lines[7].find("| Тнс: нет данных за 12 дн. | 12      | "), std::string::npos) << lines[7];
  RuleSettings settings;
  settings.now = {2011, 2, 1, 3, 0, 0};
  std::string list = AttentionText(MonthAttention(meters, divisor, settings));
  EXPECT_NE(list.find("  Прибор 40123 (Котельная 1): нет показаний интеграторов на 31.12.2010 24:00, с 2010-12-31 00:00\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("  Прибор 555 (Котельная 1): нет суточных данных за 12 дн.: 19.01–30.01, с 2011-01-19 00:00\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("  Прибор 555 (Котельная 1): показания интеграторов на 31.01.2011 24:00 со сбоем обмена, с "
                      "2011-01-31 00:00\n"),
            std::string::npos)
      << list;
  EXPECT_EQ(list.find("32"), std::string::npos) << list;
  EXPECT_EQ(list.find("13 дн"), std::string::npos) << list;
}

TEST(MonthSummaryTest, TheReportRowsMarksTotalsAndTheirCounts) {
  MeterMonth second = Complete();
  second.node = "Школа №2";
  second.serial = "555";
  MeterMonth broken = Complete();
  broken.node = "Дом 3";
  broken.serial = "0";
  broken.days[1].reset();
  broken.days[2].reset();
  MeterMonth noEnd = Complete();
  noEnd.node = "Дом 4";
  noEnd.serial = "7";
  noEnd.end.reset();
  const std::vector<std::string> lines =
      SummaryLines(2011, 2, {Complete(), second, broken, noEnd}, CounterDivisor{}, ',');
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "Сводка потребления за месяц:2011.02");
  EXPECT_EQ(lines[1], "Период: с 01.02.2011 00:00 по 28.02.2011 24:00");
  EXPECT_EQ(lines[2], " ");
  EXPECT_EQ(lines[4],
            "| Узел учета           | Зав.номер | Ед.Q | Q1          | Q2          | Ед.M | M1          | M2          "
            "| M3          | M4          | В1,час      | В2,час      | Тнс1,час    | Тнс2,час    | Нет дн. | Последнее чтение    |");
  std::size_t headLetters = 0;  // in letters, as the file counts them
  for (char c : lines[4]) headLetters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  EXPECT_EQ(lines[3], std::string(headLetters, '_'));
  EXPECT_EQ(lines[6],
            "| Котельная 1          | 40123     | Гкал |        12,5 |       15,50 | т    |       240,0 |       120,0 "
            "|         0,0 |         0,0 |      672,00 |      600,00 |        0,00 |        6,00 | 0       | 2011-03-01 02:10:00 |");
  // Two days missing: the figures stand, Тнс says why not in its two cells (11 + 3 + 11 columns).
  EXPECT_EQ(lines[8],
            "| Дом 3                | 0         | Гкал |        12,5 |       15,50 | т    |       240,0 |       120,0 "
            "|         0,0 |         0,0 |      672,00 |      600,00 | Тнс: нет данных за 2 дн.  | 2       | 2011-03-01 02:10:00 |");
  // No end snapshot: the text takes the nine cells of heat, mass and hours (92 columns and eight " | ").
  EXPECT_EQ(lines[9], "| Дом 4                | 7         | Гкал | нет показаний интеграторов на 28.02.2011 24:00" +
                          std::string(116 - 46, ' ') + " |        0,00 |        6,00 | 0       | 2011-03-01 02:10:00 |");
  EXPECT_EQ(lines[10], lines[3]);
  EXPECT_EQ(lines[11],
            "| Итого (узлов: 3)     |           | Гкал |        37,5 |       46,50 | т    |       720,0 |       360,0 "
            "|         0,0 |         0,0 |     2016,00 |     1800,00 |        0,00 |       18,00 |         |                     |");
  EXPECT_EQ(lines[12], "Приборов в итогах тепла, массы и наработки: 3 из 4");
  EXPECT_EQ(lines[13], "Приборов в итогах Тнс: 3 из 4");
  EXPECT_EQ(lines[14], " ");
}

// A total no meter's figures went into shows no sum of nothing.
TEST(MonthSummaryTest, ATotalWithoutMetersLeavesItsCellsEmpty) {
  MeterMonth reset = Complete();
  reset.end->items[4] = 12;  // Q1 from 5000 to 12: no wrap the days explain
  const std::vector<std::string> lines = SummaryLines(2011, 2, {reset}, CounterDivisor{}, ',');
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[8], "| Итого (узлов: 0)     |           | Гкал |             |             |      |             |             "
                      "|             |             |             |             |        0,00 |        6,00 |         |                     |");
  EXPECT_EQ(lines[9], "Приборов в итогах тепла, массы и наработки: 0 из 1");
}

TEST(MonthSummaryTest, ThePeriodOfTheMonthOrOfTheReportingDay) {
  EXPECT_EQ(PeriodText(CalendarPeriod(2023, 2)), "с 01.02.2023 00:00 по 28.02.2023 24:00");
  EXPECT_EQ(PeriodText(ReportingPeriod(2023, 2, 15)), "с 16.01.2023 00:00 по 15.02.2023 24:00");
  EXPECT_EQ(PeriodText(ReportingPeriod(2023, 1, 15)), "с 16.12.2022 00:00 по 15.01.2023 24:00");
  // Past a month's end the day stands for the last one.
  EXPECT_EQ(PeriodText(ReportingPeriod(2023, 3, 30)), "с 01.03.2023 00:00 по 30.03.2023 24:00");
  EXPECT_EQ(PeriodText(ReportingPeriod(2024, 3, 31)), "с 01.03.2024 00:00 по 31.03.2024 24:00");
  EXPECT_EQ(PeriodText(ReportingPeriod(2023, 2, 0)), "с 01.02.2023 00:00 по 28.02.2023 24:00");
  EXPECT_EQ(PeriodDays(ReportingPeriod(2023, 2, 15)).size(), 31u);
  // A reporting day of 15 heads the table with its own period.
  MeterMonth m = Complete();
  m.period = ReportingPeriod(2011, 2, 15);
  m.days.assign(31, Day(240000, 240000, 240000));
  const std::vector<std::string> lines = SummaryLines(2011, 2, {m}, CounterDivisor{}, ',');
  EXPECT_EQ(lines[1], "Период: с 16.01.2011 00:00 по 15.02.2011 24:00 (отчетный день 15, приборов: 1)");
  EXPECT_EQ(DaysText({{2011, 1, 30}, {2011, 1, 31}, {2011, 2, 1}, {2011, 2, 3}}), "30.01–01.02, 03.02");
}

TEST(MonthSummaryTest, TheCsvLeavesNumbersNotShownEmpty) {
  MeterMonth broken = Complete();
  broken.days[1].reset();
  MeterMonth unknown = Complete();
  unknown.identified = false;
  std::istringstream csv(SummaryCsv(2011, 2, {Complete(), broken, unknown}, CounterDivisor{}, ','));
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "\xEF\xBB\xBFСводка потребления за месяц:2011.02\r");
  EXPECT_EQ(rows[1], "Период: с 01.02.2011 00:00 по 28.02.2011 24:00\r");
  // The table's headings, with the names programs read in Latin letters (the report keeps В1, Тнс1).
  EXPECT_EQ(rows[2], "Узел учета;Зав.номер;Ед.Q;Q1;Q2;Ед.M;M1;M2;M3;M4;B1,час;B2,час;Tns1,час;Tns2,час;Нет дн.;"
                     "Последнее чтение;Примечание\r");
  EXPECT_EQ(rows[3], "Котельная 1;40123;Гкал;12,5;15,50;т;240,0;120,0;0,0;0,0;672,00;600,00;0,00;6,00;0;2011-03-01 02:10:00;\r");
  EXPECT_EQ(rows[4], "Котельная 1;40123;Гкал;12,5;15,50;т;240,0;120,0;0,0;0,0;672,00;600,00;;;1;2011-03-01 02:10:00;"
                     "Тнс: нет данных за 1 дн.\r");
  EXPECT_EQ(rows[5], "Котельная 1;40123;;;;;;;;;;;0,00;6,00;0;2011-03-01 02:10:00;нет исправной идентификации\r");
  EXPECT_EQ(SummaryFileName(2011, 2, ".txt"), "svodka_2011_02.txt");

  // A node's name from the directory may hold the separator or a quote: it is quoted, the columns stay.
  MeterMonth named = Complete();
  named.node = "Дом 5; корп. \"А\"";
  std::istringstream quoted(SummaryCsv(2011, 2, {named}, CounterDivisor{}, ','));
  std::vector<std::string> quotedRows;
  for (std::string row; std::getline(quoted, row);) quotedRows.push_back(row);
  ASSERT_EQ(quotedRows.size(), 4u);
  EXPECT_EQ(quotedRows[3],
            "\"Дом 5; корп. \"\"А\"\"\";40123;Гкал;12,5;15,50;т;240,0;120,0;0,0;0,0;672,00;600,00;0,00;6,00;0;2011-03-01 02:10:00;\r");
}

}  // namespace
}  // namespace talvik::summary
