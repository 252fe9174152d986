// The monthly protocol, line by line, against reports worked out by hand,
// and a monthly job on a silent line.
#include <gtest/gtest.h>

#include "report_lines.h"

namespace talvik::testing {
namespace {

const char* kMassHeading =
    "| Сут |   M1,  |   M2,  |   M3,  |   M4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
    "|    W1,  |    W2,  |  B1,  |  B2,  |  Тс,  |";

// Reporting day 25.7: the record of 25 April 2011, labelled 25, its table
// row labelled 23.
TEST(MonthlyReport, ReportingDay25WithAbnormalWord) {
  ArchiveBench b;
  b.values.Parameter(3) = 25.7;
  b.host.picked = {2011, 4, 8};
  const std::uint32_t s = 1104252300u;
  b.meter.Real(2, s, 0, 100.5f);
  b.meter.Real(2, s, 10, 20.0f);
  b.meter.Integer(2, s, 5, 240000);
  b.meter.Integer(2, s, 7, 7200000);
  b.meter.Integer(2, s, 8, 5000000);
  b.meter.Integer(2, s, 17, (1u << 13) | (1u << 2));
  RunMonthlyJob(b.ctx);
  std::vector<std::string> e = LongHead("Протокол среднемесячных значений за месяц:2011.04", kMassHeading,
                                        kLongMassUnitsGdzh);
  e.insert(e.end(), {
      "| 25: | 100.500 | 0.0000 |   0.00 |      0 |   0.00 |  20.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 0.000 "
      "|   0.000 |  0.0000 | 24.00 | 720.00 | 500.00 | *",
      " ",
      "          Нештатные ситуации за интервал ",
      Underscores(53),
      "| Час |   Обозначение НС                             |",
      Underscores(53),
      "| 23: | T1>  G1o  ",
      Underscores(54),
  });
  const auto lines = b.Lines(ReportFile::Monthly);
  ExpectLines(e, lines);
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(Cp1251(lines[4]).size(), 155u);
}

// Parameters never read: day 0, a volume archive in Гкал, no word: the
// report ends with the blank line.
TEST(MonthlyReport, ReportingDayZeroVolumeWithoutWordEndsWithTheBlank) {
  ArchiveBench b;
  b.values.Parameter(111) = 0.51;
  b.unit.text = "Гкал";
  b.host.picked = {2011, 12, 31};
  b.meter.Real(2, 1112002300u, 3, 9.0f);
  RunMonthlyJob(b.ctx);
  std::vector<std::string> e = LongHead(
      "Протокол среднемесячных значений за месяц:2011.12",
      "|     |   G1,  |   G2,  |   G3)  |   G4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
      "|    W1,  |    W2,  |  B1,  |  B2,  |  Тс,  |",
      kLongVolumeUnitsGcal);
  e.insert(e.end(), {
      "| 00: |  0.000 | 0.0000 |   0.00 |      9 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 0.000 "
      "|   0.000 |  0.0000 |  0.00 |  0.00 |  0.00 | ",
      " ",
  });
  ExpectLines(e, b.Lines(ReportFile::Monthly));
}

// No answer at all: every value is the fill 01 01 01 01 of the response.
TEST(MonthlyReport, SilentLineRunsThroughWithTheFillValues) {
  ArchiveBench b(false);
  b.values.Parameter(3) = 25;
  b.host.picked = {2011, 4, 8};
  RunMonthlyJob(b.ctx);
  EXPECT_EQ(b.line.sent.size(), 21u * 11u);  // every exchange spends its 11 attempts
  EXPECT_EQ(b.link.counters.timeouts, 21);
  EXPECT_EQ(b.link.session.failureFlag, 1);
  EXPECT_EQ(b.host.jobStatus, "Архивы записаны, сбоев: 21");
  const auto lines = b.Lines(ReportFile::Monthly);
  ASSERT_EQ(lines.size(), 16u);
  // 21 exchanges failed; the report prints 18 of their values: 17 cells and
  // the word (the real reads of B1, B2 and Tc are not printed).
  EXPECT_EQ(lines[15], "ВНИМАНИЕ: не считано 18 значений (сбой связи), в отчете на их месте недостоверные данные");
  EXPECT_EQ(lines[7],
            "| 25: |  0.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 "
            "| 0.000 |   0.000 |  0.0000 | 1684.30 | 1684.30 | 1684.30 | *");
  EXPECT_EQ(lines[13], "| 23: | G1<  T3<  P3<  G3o  ");  // bits 0, 16, 24, 8 in table order
}

TEST(MonthlyReport, TwoRunsAppendTwoReportsAndThePickedDayDoesNotMatter) {
  ArchiveBench b;
  b.values.Parameter(3) = 5;
  b.host.picked = {2011, 4, 8};
  RunMonthlyJob(b.ctx);
  b.host.picked = {2011, 4, 30};
  RunMonthlyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Monthly);
  ASSERT_EQ(lines.size(), 18u);
  const std::vector<std::string> first(lines.begin(), lines.begin() + 9), second(lines.begin() + 9, lines.end());
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[0], "Протокол среднемесячных значений за месяц:2011.04");
  EXPECT_EQ(first[8], " ");
  for (const ArchiveAsk& a : b.Asks()) EXPECT_EQ(a.stamp, 1104052300u);
}

}  // namespace
}  // namespace talvik::testing
