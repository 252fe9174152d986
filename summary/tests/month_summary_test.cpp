// The month's summary worked out by hand: growth of the integrators through
// the counter divisor, hours, abnormal hours from the day records, the
// incomplete meter that prints no number, the totals, and the CSV copy.
#include <gtest/gtest.h>

#include <sstream>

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
  m.unit.text = "Гкал";
  for (auto& slot : m.format.slots) slot.decimals = 1;
  m.format.slots[17].decimals = 2;  // Q2 at two decimals: divisor 10
  m.start = Snapshot({1000, 2000, 0, 0, 5000, 240000, 700, 230000, 250000});
  //                 M1 +240  M2 +120       Q1 +12.5  B1 +672 h  Q2 +155 -> 15.50  B2 +600 h  Tc
  m.end = Snapshot({1240, 2120, 0, 0, 5012.5, 240000 + 6720000, 855, 230000 + 6000000, 250000 + 6720000});
  for (int d = 1; d <= 28; ++d) m.days.push_back(Day(240000, d == 3 ? 180000 : 240000, 240000));  // day 3: 6 h off on system 2
  m.lastRead = "2011-03-01 02:10:00";
  return m;
}

TEST(MonthSummaryTest, FiguresAreTheIntegratorsGrowthAndTheDaysAbnormalHours) {
  const CounterDivisor divisor;
  const MeterFigures f = Figures(Complete(), divisor);
  ASSERT_TRUE(f.complete);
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

TEST(MonthSummaryTest, AMissingOrFailedDayOrSnapshotMakesTheMeterIncomplete) {
  const CounterDivisor divisor;
  struct Case {
    const char* what;
    void (*spoil)(MeterMonth&);
    int missing;
  };
  const Case cases[] = {
      {"a day not stored", [](MeterMonth& m) { m.days[4].reset(); }, 1},
      {"a failed item", [](MeterMonth& m) { m.days[9]->ok[12] = false; }, 1},
      {"a failed word", [](MeterMonth& m) { m.days[9]->wordOk = false; }, 1},
      {"two days", [](MeterMonth& m) { m.days[0].reset(), m.days[27].reset(); }, 2},
      {"no end snapshot", [](MeterMonth& m) { m.end.reset(); }, 1},
      {"a failed start snapshot", [](MeterMonth& m) { m.start->ok[4] = false; }, 1},
      {"last day and its snapshot", [](MeterMonth& m) { m.days[27].reset(), m.end.reset(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeterMonth m = Complete();
    c.spoil(m);
    const MeterFigures f = Figures(m, divisor);
    EXPECT_FALSE(f.complete);
    EXPECT_EQ(f.missingDays, c.missing);
  }
}

TEST(MonthSummaryTest, TheReportRowsTotalsAndTheIncompleteMeter) {
  MeterMonth second = Complete();
  second.node = "Школа №2";
  second.serial = "555";
  MeterMonth broken = Complete();
  broken.node = "Дом 3";
  broken.serial = "0";
  broken.days[1].reset();
  broken.days[2].reset();
  const std::vector<std::string> lines = SummaryLines(2011, 2, {Complete(), second, broken}, CounterDivisor{}, ',');
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Сводка потребления за месяц:2011.02");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[3],
            "| Узел учета           | Зав.номер | Ед.Q | Q1          | Q2          | Ед.M | M1          | M2          "
            "| M3          | M4          | В1,час      | В2,час      | Тнс1,час | Тнс2,час | Нет дн. | Последнее чтение    |");
  std::size_t headLetters = 0;  // in letters, as the file counts them
  for (char c : lines[3]) headLetters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  EXPECT_EQ(lines[2], std::string(headLetters, '_'));
  EXPECT_EQ(lines[5],
            "| Котельная 1          | 40123     | Гкал |        12,5 |       15,50 | т    |       240,0 |       120,0 "
            "|         0,0 |         0,0 |      672,00 |      600,00 |     0,00 |     6,00 | 0       | 2011-03-01 02:10:00 |");
  // The text takes the place of the eleven number cells: 108 columns and ten " | ".
  EXPECT_EQ(lines[7], "| Дом 3                | 0         | Гкал | неполные данные: 2 дня" + std::string(138 - 22, ' ') +
                          " | 2       | 2011-03-01 02:10:00 |");
  const auto letters = [](const std::string& utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(letters(lines[7].substr(0, lines[7].find("| 2 "))), letters(lines[3].substr(0, lines[3].find("| Нет дн."))));
  EXPECT_EQ(lines[8], lines[2]);
  EXPECT_EQ(lines[9],
            "| Итого (узлов: 2)     |           | Гкал |        25,0 |       31,00 | т    |       480,0 |       240,0 "
            "|         0,0 |         0,0 |     1344,00 |     1200,00 |     0,00 |    12,00 |         |                     |");
  EXPECT_EQ(lines[10], "Узлов с неполными данными: 1 (в итоги не входят)");
  EXPECT_EQ(lines[11], " ");
}

TEST(MonthSummaryTest, TheCsvLeavesAnIncompleteMetersNumbersEmpty) {
  MeterMonth broken = Complete();
  broken.days[1].reset();
  std::istringstream csv(SummaryCsv(2011, 2, {Complete(), broken}, CounterDivisor{}, ','));
  std::vector<std::string> rows;
  for (std::string row; std::getline(csv, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "\xEF\xBB\xBFСводка потребления за месяц:2011.02\r");
  EXPECT_EQ(rows[2], "Котельная 1;40123;Гкал;12,5;15,50;т;240,0;120,0;0,0;0,0;672,00;600,00;0,00;6,00;0;2011-03-01 02:10:00;\r");
  EXPECT_EQ(rows[3], "Котельная 1;40123;Гкал;;;т;;;;;;;;;1;2011-03-01 02:10:00;неполные данные: 1 день\r");
  EXPECT_EQ(SummaryFileName(2011, 2, ".txt"), "svodka_2011_02.txt");

  // A node's name from the directory may hold the separator or a quote: it is quoted, the columns stay.
  MeterMonth named = Complete();
  named.node = "Дом 5; корп. \"А\"";
  std::istringstream quoted(SummaryCsv(2011, 2, {named}, CounterDivisor{}, ','));
  std::vector<std::string> quotedRows;
  for (std::string row; std::getline(quoted, row);) quotedRows.push_back(row);
  ASSERT_EQ(quotedRows.size(), 3u);
  EXPECT_EQ(quotedRows[2],
            "\"Дом 5; корп. \"\"А\"\"\";40123;Гкал;12,5;15,50;т;240,0;120,0;0,0;0,0;672,00;600,00;0,00;6,00;0;2011-03-01 02:10:00;\r");
}

// The word after the number of days as a Russian reader says it.
TEST(MonthSummaryTest, TheIncompleteDaysTakeTheirRussianForm) {
  const std::pair<int, const char*> kCases[] = {{1, "1 день"},   {2, "2 дня"},   {4, "4 дня"},   {5, "5 дней"},
                                                {11, "11 дней"}, {12, "12 дней"}, {21, "21 день"}, {23, "23 дня"},
                                                {25, "25 дней"}, {28, "28 дней"}};
  const CounterDivisor divisor;
  for (const auto& [missing, words] : kCases) {
    MeterMonth m = Complete();
    for (int d = 0; d < missing; ++d) m.days[static_cast<std::size_t>(d)].reset();
    const std::string csv = SummaryCsv(2011, 2, {m}, divisor, ',');
    EXPECT_NE(csv.find(std::string(";неполные данные: ") + words + "\r\n"), std::string::npos) << missing << csv;
  }
}

}  // namespace
}  // namespace talvik::summary
