// The daily protocol, line by line, against reports worked out by hand: a
// past February in volume and Гкал, the current month with the 10th picked
// in mass and Гдж with abnormal days, the August collision of the two
// snapshot slots, and the 1st of the current month.
#include <gtest/gtest.h>

#include "report_lines.h"

namespace talvik::testing {
namespace {

// Channel decimals 3, 4, 2, 0; time cells of width 5.
std::string ZeroDay(int d, const std::string& end = "") {
  return "| " + Two(d) +
         ": |  0.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 0.000 "
         "|   0.000 |  0.0000 |  0.00 |  0.00 |  0.00 | " + end;
}

TEST(DailyReport, PastFebruaryVolumeInGigacalories) {
  ArchiveBench b;
  b.values.Parameter(111) = 0.51;
  b.unit.text = "Гкал";
  b.host.picked = {2011, 2, 14};
  b.host.now = {2011, 4, 20};
  ArchiveMeter& m = b.meter;
  m.Real(1, 1102052300u, 0, 2.5f);
  m.Real(1, 1102052300u, 9, 65.0f);
  m.Integer(1, 1102052300u, 5, 240000);  // a full day fits the cell of 5
  m.Integer(1, 1102052300u, 8, 240000);
  m.Real(1, 1102282300u, 6, 2.0f);
  const std::uint32_t end = 1102282300u, start = 1101312300u;
  m.Integer(3, end, 0, 200000);
  m.Integer(3, end, 3, 100);
  m.Integer(3, end, 4, 50000);
  m.Integer(3, end, 5, 6720000);
  m.Integer(3, end, 6, 20000);
  m.Integer(3, end, 8, 6720000);
  m.Integer(3, start, 0, 150000);
  m.Integer(3, start, 3, 40);
  m.Integer(3, start, 4, 30000);
  m.Integer(3, start, 6, 10000);
  RunDailyJob(b.ctx);

  std::vector<std::string> e = LongHead(
      "Протокол среднесуточных значений за месяц:2011.02",
      "|     |   G1,  |   G2,  |   G3)  |   G4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
      "|    W1,  |    W2,  |   B1, |   B2, |   Тс, |",
      kLongVolumeUnitsGcal);
  for (int d = 1; d <= 28; ++d) {
    if (d == 5) {
      e.push_back("| 05: |  2.500 | 0.0000 |   0.00 |      0 |  65.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 "
                  "| 0.000 |   0.000 |  0.0000 | 24.00 |  0.00 | 24.00 | ");
    } else if (d == 28) {
      e.push_back("| 28: |  0.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 "
                  "| 0.000 |   0.000 |  2.0000 |  0.00 |  0.00 |  0.00 | ");
    } else {
      e.push_back(ZeroDay(d));
    }
  }
  const std::vector<std::string> tail{
      Underscores(157),
      " ",
      "Значение интеграторов на конец месяца:",
      "М1 :    2000.000  ",
      "М2 :      0.0000  ",
      "М3 :        0.00  ",
      "М4 :        1000  ",
      "Q1 ,Гкал :     500.000    ",
      "Q2 ,Гкал :     20.0000    ",
      "В1 , час :      672.00  ",
      "В2 , час :        0.00  ",
      "ТC , час :      672.00  ",
      " ",
      "Прирост интеграторов за месяц:",
      "Потребленная масса энергоносителя:",
      "М1 :     500.000  ",
      "М2 :      0.0000  ",
      "М3 :        0.00  ",
      "М4 :         600  ",
      "Тепловая энергия:",
      "Q1 ,Гкал :     200.000    ",
      "Q2 ,Гкал :     10.0000    ",
      "Время наработки:",
      "В1 , час :      672.00  ",
      "В2 , час :        0.00  ",
      "Время сети:",
      "ТC , час :      672.00  ",
      Underscores(157),
  };
  e.insert(e.end(), tail.begin(), tail.end());
  const auto lines = b.Lines(ReportFile::Daily);
  ExpectLines(e, lines);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(Cp1251(lines[4]).size(), 155u);
  EXPECT_EQ(Cp1251(lines[5]).size(), 155u);
  // Cyrillic М of "М1 : ", Latin c of "c начала" (checked in the next test).
  EXPECT_NE(b.RawFile(ReportFile::Daily).find("\r\n\xCC" "1 : "), std::string::npos);
}

TEST(DailyReport, CurrentMonthWithTheTenthPickedNamesTheNinth) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 10};
  b.host.now = {2011, 4, 20};
  ArchiveMeter& m = b.meter;
  m.Integer(1, 1104032300u, 17, 1u << 21);
  m.Real(1, 1104102300u, 0, 1.0f);  // a future day is read and printed too
  m.Integer(1, 1104302300u, 17, 1u << 31);
  const std::uint32_t end = 1104092300u, start = 1103312300u;
  m.Integer(3, end, 0, 1000);
  m.Integer(3, end, 2, 5);
  m.Integer(3, end, 4, 100);
  m.Integer(3, end, 5, 100000);
  m.Integer(3, end, 8, 2160000);
  m.Integer(3, start, 0, 3000);       // a counter reset: negative growth
  m.Integer(3, start, 1, 123456789);  // widening its field
  m.Integer(3, start, 4, 50);
  RunDailyJob(b.ctx);

  std::vector<std::string> e = LongHead(
      "Протокол среднесуточных значений за месяц:2011.04",
      "| Сут |   M1,  |   M2,  |   M3,  |   M4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
      "|    W1,  |    W2,  |   B1, |   B2, |   Тс, |",
      kLongMassUnitsGdzh);
  for (int d = 1; d <= 30; ++d) {
    if (d == 10) {
      e.push_back("| 10: |  1.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 "
                  "| 0.000 |   0.000 |  0.0000 |  0.00 |  0.00 |  0.00 | ");
    } else {
      e.push_back(ZeroDay(d, d == 3 || d == 30 ? "*" : ""));
    }
  }
  const std::vector<std::string> tail{
      Underscores(157),
      " ",
      "Значение интеграторов на 23 час 59 мин 59 сек 09 числа:",
      "М1 :      10.000  ",
      "М2 :      0.0000  ",
      "М3 :        0.50  ",
      "М4 :           0  ",
      "Q1 , Гдж :       1.000    ",
      "Q2 , Гдж :      0.0000    ",
      "В1 , час :       10.00  ",
      "В2 , час :        0.00  ",
      "ТC , час :      216.00  ",
      " ",
      "Прирост интеграторов c начала месяца на 23 час 59 мин 59 сек 09 числа:",
      "Потребленная масса энергоносителя:",
      "М1 :     -20.000  ",
      "М2 : -123456.7890  ",
      "М3 :        0.50  ",
      "М4 :           0  ",
      "Тепловая энергия:",
      "Q1 , Гдж :       0.500    ",
      "Q2 , Гдж :      0.0000    ",
      "Время наработки:",
      "В1 , час :       10.00  ",
      "В2 , час :        0.00  ",
      "Время сети:",
      "ТC , час :      216.00  ",
      Underscores(157),
      "          Нештатные ситуации за интервал ",
      Underscores(53),
      "| Сут |   Обозначение НС                             |",
      Underscores(53),
  };
  e.insert(e.end(), tail.begin(), tail.end());
  for (int d = 1; d <= 30; ++d) e.push_back("| " + Two(d) + ": | " + (d == 3 ? "P1>  " : ""));
  e.push_back(Underscores(54));
  ExpectLines(e, b.Lines(ReportFile::Daily));
  // The "c" of "c начала" is Latin.
  EXPECT_NE(b.RawFile(ReportFile::Daily).find("\xE2 c \xED\xE0\xF7"), std::string::npos);
}

// End and start snapshots share slot 31: the growth uses the end values
// read first.
TEST(DailyReport, AugustEndAndStartShareASlot) {
  ArchiveBench b;
  b.host.picked = {2010, 8, 3};
  b.host.now = {2011, 4, 20};
  b.meter.Integer(3, 1008312300u, 0, 9000);
  b.meter.Integer(3, 1008312300u, 8, 7440000);
  b.meter.Integer(3, 1007312300u, 0, 4000);
  RunDailyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Daily);
  ASSERT_EQ(lines.size(), 7u + 31u + 28u);
  const std::vector<std::string> growth(lines.begin() + 38, lines.end());
  EXPECT_EQ(growth[2], "Значение интеграторов на конец месяца:");
  EXPECT_EQ(growth[3], "М1 :      90.000  ");
  EXPECT_EQ(growth[11], "ТC , час :      744.00  ");
  EXPECT_EQ(growth[13], "Прирост интеграторов за месяц:");
  EXPECT_EQ(growth[15], "М1 :      50.000  ");
  EXPECT_EQ(growth[26], "ТC , час :      744.00  ");
  EXPECT_EQ(b.store.snapshots[31].items[0], 4000.0);  // the slot holds the start
}

// The 1st of the current month: the end values are those of the last day
// of the previous month, and both headings say so; the growth is 0.
TEST(DailyReport, FirstOfTheCurrentMonthEndsOnTheLastDayOfThePreviousOne) {
  ArchiveBench b;
  b.host.picked = {2011, 4, 1};
  b.host.now = {2011, 4, 20};
  b.meter.Integer(3, 1103312300u, 0, 5000);
  RunDailyJob(b.ctx);
  for (const ArchiveAsk& a : b.Asks()) EXPECT_NE(a.stamp / 10000u % 100u, 0u) << a;
  const auto lines = b.Lines(ReportFile::Daily);
  ASSERT_EQ(lines.size(), 7u + 30u + 28u);
  EXPECT_EQ(lines[39], "Значение интеграторов на 23 час 59 мин 59 сек 31 числа:");
  EXPECT_EQ(lines[40], "М1 :      50.000  ");
  EXPECT_EQ(lines[50], "Прирост интеграторов c начала месяца на 23 час 59 мин 59 сек 31 числа:");
  EXPECT_EQ(lines[52], "М1 :       0.000  ");
}

}  // namespace
}  // namespace talvik::testing
