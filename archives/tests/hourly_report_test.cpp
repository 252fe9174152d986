// The hourly protocol, line by line, against a report worked out by hand
// for a small day of records; and the hidden dump of the hour slots.
#include <gtest/gtest.h>

#include "report_lines.h"

namespace talvik::testing {
namespace {

// Channel decimals 3, 4, 2, 0 (maximum flows 50, 5, 500, 20000).
std::string ZeroRow(const std::string& label, const std::string& end = "") {
  return "| " + label +
         ": |  0.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 0.000 "
         "|   0.000 |  0.0000 | 0.00 | 0.00 | 0.00 | " + end;
}

// 1 April 2011: hour 0 full of values, words on hours 1, 2 and 23, a day
// record of a full B1, and the day's integrators.
void LoadDay(ArchiveMeter& m) {
  const std::uint32_t h0 = 1104010000u;
  m.Real(0, h0, 0, 12.5f);
  m.Real(0, h0, 1, 0.25f);
  m.Real(0, h0, 2, 150.25f);
  m.Real(0, h0, 3, 1234.0f);
  m.Real(0, h0, 9, 70.5f);
  m.Real(0, h0, 10, 50.25f);
  m.Real(0, h0, 12, -1.5f);
  m.Real(0, h0, 13, 0.625f);
  m.Real(0, h0, 4, 1.5f);
  m.Real(0, h0, 6, 0.125f);
  m.Real(0, h0, 5, 99.0f);  // the real answer of a time item is not used
  m.Integer(0, h0, 5, 10000);
  m.Integer(0, h0, 7, 5000);
  m.Integer(0, h0, 8, 10000);
  m.Real(0, h0 + 100, 0, 5.0f);
  m.Integer(0, h0 + 100, 17, (1u << 12) | (1u << 6));
  m.Integer(0, h0 + 200, 17, 1u << 6);  // an unlabelled bit still marks the row
  m.Real(0, h0 + 2300, 16, 1.25f);
  m.Integer(0, h0 + 2300, 17, (1u << 28) | (1u << 0) | (1u << 29) | (1u << 11));

  const std::uint32_t day = 1104012300u;
  m.Real(1, day, 0, 300.0f);
  m.Real(1, day, 4, 36.0f);
  m.Integer(1, day, 5, 240000);
  m.Integer(1, day, 7, 150000);
  m.Integer(1, day, 8, 200000);
  m.Integer(1, day, 17, 0xFFFFFFFFu);  // never asked: the day record has no word

  m.Integer(3, day, 0, 123456);
  m.Integer(3, day, 1, 5);
  m.Integer(3, day, 2, 987);
  m.Integer(3, day, 3, 42);
  m.Integer(3, day, 4, 7777);
  m.Integer(3, day, 5, 1234567);
  m.Integer(3, day, 6, 3);
  m.Integer(3, day, 8, 87600000);
}

std::vector<std::string> ExpectedMassGdzh() {
  std::vector<std::string> e{
      "Протокол среднечасовых значений за сутки:2011.04.01",
      "Теплосчетчик \"ТАЛВИК\":    серийный №: 1234  ",
      " ",
      Underscores(156),
      "| Час |   M1,  |   M2,  |   M3,  |   M4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
      "|   W1,   |   W2,   |  B1, |  B2, |  Тс, |",
      "|     |  т/ч   |  т/ч   |  т/ч   |  т/ч   |  гр.С  |   гр.С |   гр.С |   гр.С |  Мпа  |  Мпа  |  Мпа  |  Мпа  "
      "|  Гдж/ч  |  Гдж/ч  |   ч  |   ч  |   ч  |",
      Underscores(156),
      "| 00: | 12.500 | 0.2500 | 150.25 |   1234 |  70.50 |  50.25 |   0.00 |  -1.50 | 0.625 | 0.000 | 0.000 | 0.000 "
      "|   1.500 |  0.1250 | 1.00 | 0.50 | 1.00 | ",
      "| 01: |  5.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 0.000 "
      "|   0.000 |  0.0000 | 0.00 | 0.00 | 0.00 | *",
      ZeroRow("02", "*"),
  };
  for (int h = 3; h < 23; ++h) e.push_back(ZeroRow(Two(h)));
  e.push_back(
      "| 23: |  0.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 1.250 "
      "|   0.000 |  0.0000 | 0.00 | 0.00 | 0.00 | *");
  const std::vector<std::string> tail{
      Underscores(157),
      // Latin C in "Cут"; B1 of a full day widens its cell of 4.
      "|Cут. : 300.000 | 0.0000 |   0.00 |      0 |   0.00 |   0.00 |   0.00 |   0.00 | 0.000 | 0.000 | 0.000 | 0.000 "
      "|  36.000 |  0.0000 | 24.00 | 15.00 | 20.00 | ",
      "      ",
      "Время отсутствия сети Toc ,час : 4.00  ",
      "Время нештатных ситуаций по 1-й системе Tнc1 , час : -4.00  ",
      "Время нештатных ситуаций по 2-й системе Tнc2 , час : 5.00  ",
      "      ",
      "Значение интеграторов на 23 час 59 мин 59 сек",
      "M1 , т :    1234.560  ",
      "M2 , т :      0.0050  ",
      "M3 , т :       98.70  ",
      "M4 , т :         420  ",
      "Q1 , Гдж :      77.770    ",
      "В1 , час :      123.46  ",
      "Q2 , Гдж :      0.0030    ",
      "В2 , час :        0.00  ",
      "ТC , час :     8760.00  ",
      Underscores(157),
      "          Нештатные ситуации за интервал ",
      Underscores(53),
      "| Час |   Обозначение НС                             |",
      Underscores(53),
      "| 00: | ",
      "| 01: | T1<  ",
      "| 02: | ",
  };
  e.insert(e.end(), tail.begin(), tail.end());
  for (int h = 3; h < 23; ++h) e.push_back("| " + Two(h) + ": | ");
  e.push_back("| 23: | G1<  T2>  G3<  G4o  ");
  e.push_back(Underscores(54));
  return e;
}

TEST(HourlyReport, MassArchiveInGigajoulesWithAbnormalHours) {
  ArchiveBench b;
  LoadDay(b.meter);
  b.host.picked = {2011, 4, 1};
  RunHourlyJob(b.ctx);
  const auto lines = b.Lines(ReportFile::Hourly);
  ExpectLines(ExpectedMassGdzh(), lines);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(Cp1251(lines[4]).size(), 152u);  // heading width in bytes
  // Mixed letters, byte by byte: Latin C of "Cут", Latin T o c of "Toc",
  // Cyrillic Т then Latin C of "ТC", Cyrillic В of "В1".
  const std::string raw = b.RawFile(ReportFile::Hourly);
  EXPECT_NE(raw.find("\r\n|C\xF3\xF2. : "), std::string::npos);
  EXPECT_NE(raw.find(" Toc ,"), std::string::npos);
  EXPECT_NE(raw.find(" T\xED" "c1 ,"), std::string::npos);
  EXPECT_NE(raw.find("\r\n\xD2" "C , \xF7\xE0\xF1 : "), std::string::npos);
  EXPECT_NE(raw.find("\r\n\xC2" "1 , \xF7\xE0\xF1 : "), std::string::npos);
}

TEST(HourlyReport, VolumeArchiveInGigacaloriesWithoutAbnormalHoursEndsWithTheRule) {
  ArchiveBench b;
  LoadDay(b.meter);
  // Clear the words: no table.
  const std::uint32_t h0 = 1104010000u;
  for (std::uint32_t h : {1u, 2u, 23u}) b.meter.Integer(0, h0 + 100 * h, 17, 0);
  b.values.Parameter(111) = 0.51;
  b.unit.text = "Гкал";
  b.host.picked = {2011, 4, 1};
  RunHourlyJob(b.ctx);

  std::vector<std::string> e = ExpectedMassGdzh();
  e.resize(e.size() - 29);  // the table: title, rules, heading, 24 rows
  e[4] = "| Час |   G1,  |   G2,  |   G3)  |   G4,  |   T1,  |   T2,  |   T3,  |   T4,  |   P1, |   P2, |   P3, |   P4, "
         "|   W1,   |   W2,   |  B1, |  B2, |  Тс, |";
  e[5] = "|     |  м3/ч  |  м3/ч  |  м3/ч  |  м3/ч  |  гр.С  |   гр.С |   гр.С |   гр.С |  Мпа  |  Мпа  |  Мпа  |  Мпа  "
         "| Гкал/ч  | Гкал/ч  |   ч  |   ч  |   ч  |";
  e[8].pop_back();    // hour 1 loses its "*"
  e[9].pop_back();
  e[30].pop_back();
  e[7 + 24 + 8] = "G1 , м3 :    1234.560  ";
  e[7 + 24 + 9] = "G2 , м3 :      0.0050  ";
  e[7 + 24 + 10] = "G3 , м3 :       98.70  ";
  e[7 + 24 + 11] = "G4 , м3 :         420  ";
  e[7 + 24 + 12] = "Q1 ,Гкал :      77.770    ";
  e[7 + 24 + 14] = "Q2 ,Гкал :      0.0030    ";
  const auto lines = b.Lines(ReportFile::Hourly);
  ExpectLines(e, lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), Underscores(157));
  EXPECT_EQ(Cp1251(lines[4]).size(), 152u);
}

// The day record goes to slot 1 after the rows are written: row 01 shows
// the hour, the dump that follows shows the day record in slot 1.
TEST(HourlyReport, DayOneRecordTakesSlotOneAfterTheRows) {
  ArchiveBench b;
  LoadDay(b.meter);
  b.host.picked = {2011, 4, 1};
  RunHourlyJob(b.ctx);
  const auto report = b.Lines(ReportFile::Hourly);
  ASSERT_GT(report.size(), 8u);
  EXPECT_EQ(report[8].substr(0, 16), "| 01: |  5.000 |");

  b.host.separator = ',';
  b.host.progressHistory.clear();
  b.host.statusHistory.clear();
  const std::size_t sent = b.line.sent.size();
  RunHourlyDump(b.ctx);
  EXPECT_EQ(b.line.sent.size(), sent);  // fetches nothing
  EXPECT_TRUE(b.host.progressHistory.empty());
  EXPECT_TRUE(b.host.statusHistory.empty());
  auto lines = b.Lines(ReportFile::Hourly);
  ASSERT_EQ(lines.size(), report.size() + 24);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(report.size()));
  std::vector<std::string> e{
      "0012,500 0,2500 150,25   1234  70,50  50,25   0,00  -1,50 0,625 0,000 0,000 0,000   1,500  0,1250 ",
      "01300,000 0,0000   0,00      0   0,00   0,00   0,00   0,00 0,000 0,000 0,000 0,000  36,000  0,0000 ",
  };
  for (int h = 2; h < 23; ++h) {
    e.push_back(Two(h) + " 0,000 0,0000   0,00      0   0,00   0,00   0,00   0,00 0,000 0,000 0,000 0,000   0,000  0,0000 ");
  }
  e.push_back("23 0,000 0,0000   0,00      0   0,00   0,00   0,00   0,00 0,000 0,000 0,000 1,250   0,000  0,0000 ");
  ExpectLines(e, lines);
}

TEST(HourlyReport, TwoRunsAppendTwoCompleteReports) {
  ArchiveBench b;
  LoadDay(b.meter);
  b.host.picked = {2011, 4, 1};
  RunHourlyJob(b.ctx);
  RunHourlyJob(b.ctx);
  std::vector<std::string> e = ExpectedMassGdzh();
  const std::vector<std::string> one = e;
  e.insert(e.end(), one.begin(), one.end());
  ExpectLines(e, b.Lines(ReportFile::Hourly));
}

// A write that fails ends the job at that line with the file error: here
// the set is closed while the day record is read, after the hour rows.
TEST(HourlyReport, AFailingWriteEndsTheJob) {
  ArchiveBench b;
  LoadDay(b.meter);
  b.host.picked = {2011, 4, 1};
  b.host.onPump = [&b] {
    if (b.line.sent.size() == 24u * 21u + 1u) b.files.Close();
  };
  EXPECT_THROW(RunHourlyJob(b.ctx), ReportFileError);
  EXPECT_EQ(b.line.sent.size(), 24u * 21u + 20u);  // the day record, then no more frames
  EXPECT_EQ(b.host.jobStatus, "Считывание часовых архивов");
  EXPECT_EQ(b.Lines(ReportFile::Hourly).size(), 7u + 24u + 1u);
}

}  // namespace
}  // namespace talvik::testing
