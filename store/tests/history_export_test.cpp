// The history's periods and slots: what each spelling of a period covers,
// what it refuses, and that every hour, day or month of it gets one slot
// with its stored record or a gap; failed values print as "-" or null,
// never as numbers.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "history_export.h"

namespace talvik::testing {
namespace {

struct PeriodCase {
  ArchiveKind kind;
  const char* text;
  bool accepted;
  const char* from;  // RecordStamp::Text of the ends
  const char* to;
  std::size_t slots;
};

TEST(HistoryPeriodTest, EachSpellingCoversItsHoursDaysOrMonths) {
  const PeriodCase cases[] = {
      {ArchiveKind::Hourly, "2026-12-01", true, "2026-12-01 00:00", "2026-12-01 23:00", 24},
      {ArchiveKind::Hourly, "2024-02-28..2024-03-01", true, "2024-02-28 00:00", "2024-03-01 23:00", 72},  // a leap day
      {ArchiveKind::Daily, "2026-02", true, "2026-02-01 23:00", "2026-02-28 23:00", 28},
      {ArchiveKind::Daily, "2025-12..2026-01", true, "2025-12-01 23:00", "2026-01-31 23:00", 62},
      {ArchiveKind::Monthly, "2026", true, "2026-01-01 23:00", "2026-12-31 23:00", 12},
      {ArchiveKind::Monthly, "2025..2026", true, "2025-01-01 23:00", "2026-12-31 23:00", 24},
      {ArchiveKind::Hourly, "2026-02-30", false, "", "", 0},
      {ArchiveKind::Hourly, "2026-12-02..2026-12-01", false, "", "", 0},
      {ArchiveKind::Daily, "2026-13", false, "", "", 0},
      {ArchiveKind::Daily, "2026-12-01", false, "", "", 0},
      {ArchiveKind::Monthly, "26", false, "", "", 0},
      {ArchiveKind::Hourly, "2026-12-01; DROP TABLE meters", false, "", "", 0},
  };
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    const auto period = ParseHistoryPeriod(c.kind, c.text, &error);
    ASSERT_EQ(period.has_value(), c.accepted) << error.toStdString();
    if (!period) {
      EXPECT_FALSE(error.isEmpty());
      continue;
    }
    EXPECT_EQ(period->from.Text(), c.from);
    EXPECT_EQ(period->to.Text(), c.to);
    EXPECT_EQ(HistorySlots(*period, {}).size(), c.slots);
  }
}

TEST(HistorySlotsTest, RecordsFallIntoTheirSlotsAndFailedValuesAreNeverNumbers) {
  const auto period = ParseHistoryPeriod(ArchiveKind::Monthly, "2026", nullptr);
  ASSERT_TRUE(period);
  HistoryRecord march;  // the monthly record at its reporting day, the 25th
  march.kind = ArchiveKind::Monthly;
  march.stamp = {2026, 3, 25, 23};
  march.record.ok.fill(true);
  march.record.items[0] = 12.5;
  march.record.items[9] = 70.25;
  march.record.ok[9] = false;  // T1 failed
  march.record.items[9] = 1.0e6;
  march.wordRead = true;
  march.record.wordOk = true;
  const auto slots = HistorySlots(*period, {march});
  ASSERT_EQ(slots.size(), 12u);
  for (std::size_t m = 0; m < 12; ++m) EXPECT_EQ(slots[m].record.has_value(), m == 2) << m;
  EXPECT_EQ(slots[2].label, "2026-03");

  const HistoryHeading heading = HeadingFromIdentification({});  // none stored: masses, four decimals of flow
  const std::vector<std::string> cells = HistoryCells(march.record, heading, ',');
  ASSERT_EQ(cells.size(), 17u);
  EXPECT_EQ(cells[0], "12,5000");
  EXPECT_EQ(cells[4], "");  // T1: the report's order puts it fifth

  const std::string text = HistoryText("40123", *period, slots, heading, ',');
  EXPECT_NE(text.find("2026-03\t12,5000\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("1000000"), std::string::npos);
  EXPECT_NE(text.find("2026-04\tнет в базе\n"), std::string::npos);

  const std::string json = HistoryJsonLines("40123", slots, heading);
  QJsonObject o;
  int lines = 0;
  for (const QByteArray& line : QByteArray::fromStdString(json).split('\n')) {
    if (line.isEmpty()) continue;
    ++lines;
    const QJsonObject one = QJsonDocument::fromJson(line).object();
    if (one.value(QStringLiteral("stamp")).toString() == QStringLiteral("2026-03")) o = one;
  }
  EXPECT_EQ(lines, 12);
  EXPECT_TRUE(o.value(QStringLiteral("stored")).toBool());
  // By name as the reading jobs give them: the report's number with its unit, null where it failed.
  const QJsonObject values = o.value(QStringLiteral("values")).toObject();
  EXPECT_EQ(values.size(), 17);
  EXPECT_EQ(values.value(QStringLiteral("T1")).toObject(),
            (QJsonObject{{QStringLiteral("value"), QJsonValue()}, {QStringLiteral("unit"), QStringLiteral("°C")},
                         {QStringLiteral("ok"), false}}));
  EXPECT_EQ(values.value(QStringLiteral("M1")).toObject(),
            (QJsonObject{{QStringLiteral("value"), 12.5}, {QStringLiteral("unit"), QStringLiteral("т/ч")},
                         {QStringLiteral("ok"), true}}));
  EXPECT_EQ(o.value(QStringLiteral("failed_values")).toInt(), 1);

  const std::string csv = HistoryCsv("40123", *period, slots, heading, ',');
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(csv.find("\r\n2026-03;12,5000;"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\n2026-01: нет в базе\r\n"), std::string::npos);
}

}  // namespace
}  // namespace talvik::testing
