// The planner's statistics: once gathered, a query of one kind over every
// meter seeks each meter's rows by the key instead of walking every hour of
// every meter (the fleet's month on a large store).
#include <QSqlQuery>
#include <QStringList>

#include "query_statistics.h"
#include "store_test_support.h"

namespace talvik::testing {
namespace {

// A meter's day record and 20 days of hours, written as a job writes them.
JobReadings MeterDays(int meter) {
  JobReadings r;
  r.job = StoredJob::Hourly;
  r.serial = std::to_string(5000 + meter);
  r.serialOk = true;
  r.node = "Узел " + std::to_string(meter);
  r.line = "COM1";
  r.started = r.ended = r.picked = PcDateTime{2026, 12, 21, 3, 0, 0};
  for (int d = 1; d <= 20; ++d)
    for (int h = 0; h < 24; ++h) {
      StoredRecord rec;
      rec.kind = ArchiveKind::Hourly;
      rec.stamp = {2026, 12, d, h};
      rec.record.ok.fill(true);
      r.records.push_back(rec);
    }
  StoredRecord day;
  day.kind = ArchiveKind::Daily;
  day.stamp = {2026, 12, 20, 23};
  day.record.ok.fill(true);
  r.records.push_back(day);
  return r;
}

QString Plan(ReadingStore& store) {
  QSqlQuery q(store.Database());
  EXPECT_TRUE(q.exec(QStringLiteral(
      "EXPLAIN QUERY PLAN SELECT m.id, r.stamp, r.v0, r.read_at FROM meters m JOIN archive_records r ON r.meter_id = m.id AND "
      "r.kind = 'daily' AND r.stamp >= '2026-12-01 23' AND r.stamp <= '2026-12-31 23' ORDER BY m.id, r.stamp")));
  QStringList steps;
  while (q.next()) steps << q.value(3).toString();
  return steps.join(QStringLiteral("; "));
}

TEST(QueryStatistics, AQueryOverEveryMeterSeeksEachMetersRowsOnceTheyAreGathered) {
  const auto folder = ScratchFolder("talvik-store-statistics");
  {
    StoreLocation where;
    where.file = folder / "talvik.sqlite";
    ReadingStore store(where);
    ASSERT_TRUE(store.Open().isEmpty());
    for (int m = 0; m < 40; ++m) ASSERT_TRUE(store.Write(MeterDays(m)).isEmpty());
    // Without them: the whole key of archive_records, 40 x 481 rows, for 40 of them.
    EXPECT_TRUE(Plan(store).startsWith(QStringLiteral("SCAN r"))) << Plan(store).toStdString();
    ASSERT_TRUE(RefreshQueryStatistics(store).isEmpty());
    const QString plan = Plan(store);
    EXPECT_TRUE(plan.startsWith(QStringLiteral("SCAN m"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH r USING"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("meter_id=? AND kind=? AND stamp>? AND stamp<?"))) << plan.toStdString();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace talvik::testing
