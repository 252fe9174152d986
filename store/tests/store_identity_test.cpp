// Which meter a job is filed under, and what of it is final: two meters
// showing serial 0 at two nodes stay two meters; a day read before it ended
// is provisional until a later read replaces it; the views name the columns.
// On SQLite and on PostgreSQL alike.
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include "archive_jobs.h"
#include "archive_plans.h"
#include "history_export.h"
#include "store_test_support.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kHourlyKind = 0, kSnapshotKind = 3;

std::uint32_t Stamp(int year, int month, int day, int hour) { return ArchiveStamp(MonthOf(year, month), day, hour); }

class StoreIdentityTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    TALVIK_REQUIRE_BACKEND(GetParam());
    folder = ScratchFolder("talvik-store-identity");
    store = std::make_unique<ReadingStore>(FreshStore(GetParam(), folder));
  }
  void TearDown() override {
    store.reset();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  QString Store(JobBench& b, StoredJob job, const std::string& node) {
    return store->Write(CollectJobReadings(job, b.state, {"COM1", node, b.host.now, b.host.picked, b.host.now}));
  }
  // M1 of every hour of the picked day is m1 + hour.
  static void HourlyDay(JobBench& b, int day, float m1) {
    b.host.picked = {2026, 12, day, 0, 0, 0};
    for (int h = 0; h < 24; ++h)
      b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, Stamp(2026, 12, day, h), m1 + static_cast<float>(h));
    RunArchiveJob(RunHourlyJob, b.state, b.host);
  }

  std::filesystem::path folder;
  std::unique_ptr<ReadingStore> store;
};

TEST_P(StoreIdentityTest, TwoNodesWhoseMetersBothAnswerSerialZeroKeepBothMetersHours) {
  JobBench a, b;
  a.Identify(0);
  b.Identify(0);
  ASSERT_TRUE(Store(a, StoredJob::Identification, "Котельная 7").isEmpty());
  HourlyDay(a, 20, 7.5f);
  HourlyDay(b, 20, 3.25f);
  ASSERT_TRUE(Store(a, StoredJob::Hourly, "Котельная 7").isEmpty());
  ASSERT_TRUE(Store(b, StoredJob::Hourly, "ЦТП 2").isEmpty());

  const auto meters = MetersOfSerial(*store, "0");
  ASSERT_TRUE(meters.error.isEmpty()) << meters.error.toStdString();
  ASSERT_EQ(meters.rows.size(), 2u);
  EXPECT_EQ(meters.rows[0].node, "Котельная 7");
  EXPECT_EQ(meters.rows[1].node, "ЦТП 2");
  const double expected[] = {7.5 + 9, 3.25 + 9};  // hour 09 of each
  for (std::size_t i = 0; i < 2; ++i) {
    const auto rows = StoredRecords(*store, meters.rows[i], ArchiveKind::Hourly, {2026, 12, 20, 0}, {2026, 12, 20, 23});
    ASSERT_EQ(rows.rows.size(), 24u) << meters.rows[i].node;
    EXPECT_EQ(rows.rows[9].record.items[0], expected[i]) << meters.rows[i].node;
  }
  const auto clashes = SerialClashes(*store);
  ASSERT_EQ(clashes.rows.size(), 1u);
  EXPECT_EQ(clashes.rows[0].serial, "0");
  EXPECT_EQ(clashes.rows[0].nodes, (std::vector<std::string>{"Котельная 7", "ЦТП 2"}));

  // A job without a node joins the one meter of a serial, never one of serial 0.
  JobBench onSite;
  onSite.Identify(0);
  HourlyDay(onSite, 19, 1.0f);
  ASSERT_TRUE(Store(onSite, StoredJob::Hourly, "").isEmpty());
  EXPECT_EQ(MetersOfSerial(*store, "0").rows.size(), 3u);
  JobBench single;
  single.Identify(555);
  HourlyDay(single, 19, 1.0f);
  ASSERT_TRUE(Store(single, StoredJob::Hourly, "Баня").isEmpty());
  HourlyDay(single, 20, 2.0f);
  ASSERT_TRUE(Store(single, StoredJob::Hourly, "").isEmpty());
  const auto five = MetersOfSerial(*store, "555");
  ASSERT_EQ(five.rows.size(), 1u);
  EXPECT_EQ(StoredRecords(*store, five.rows[0], ArchiveKind::Hourly, {2026, 12, 19, 0}, {2026, 12, 20, 23}).rows.size(),
            48u);

  // Every meter at once: what each meter's own queries give (the two of
  // serial 0 at their nodes apart, 24 hours each on the 20th; the 555 one 48).
  const auto every = StoredRecordsOfEveryMeter(*store, ArchiveKind::Hourly, {2026, 12, 19, 0}, {2026, 12, 20, 23});
  const auto snaps = StoredSnapshotsOfEveryMeter(*store, {{2026, 12, 20, 23}});
  const auto idents = LastIdentificationOfEveryMeter(*store);
  ASSERT_TRUE((every.error + snaps.error + idents.error).isEmpty());
  const auto all = StoredMeters(*store);
  ASSERT_EQ(all.rows.size(), 4u);
  EXPECT_EQ(every.rows.size(), 4u);
  for (const StoredMeter& m : all.rows) {
    SCOPED_TRACE(m.serial + " " + m.node);
    const auto own = StoredRecords(*store, m, ArchiveKind::Hourly, {2026, 12, 19, 0}, {2026, 12, 20, 23});
    ASSERT_EQ(every.rows.at(m.id).size(), own.rows.size());
    EXPECT_EQ(every.rows.at(m.id).back().record.items[0], own.rows.back().record.items[0]);
    const std::size_t identified = idents.rows.count(m.id) ? idents.rows.at(m.id).size() : 0;
    EXPECT_EQ(identified, LastIdentification(*store, m).rows.size());
  }
  EXPECT_EQ(idents.rows.size(), 1u);  // only the first node's identification was stored
  EXPECT_EQ(idents.rows.at(meters.rows[0].id).size(), kIdentificationParameters.size());
  EXPECT_EQ(every.rows.at(meters.rows[1].id).at(9).record.items[0], 3.25 + 9);
  EXPECT_EQ(snaps.rows.size(), 3u);  // the 20th: both serial-0 meters and 555
}

TEST_P(StoreIdentityTest, ADayReadBeforeItEndedIsProvisionalUntilALaterReadReplacesIt) {
  JobBench b;  // the PC's clock: 21 Dec 2026 09:30
  b.Identify();
  b.meter.Set(kCmdReadArchiveInteger, 4, kSnapshotKind, Stamp(2026, 12, 21, 23), 5000);
  HourlyDay(b, 21, 2.0f);
  ASSERT_TRUE(Store(b, StoredJob::Hourly, "Котельная 7").isEmpty());

  // Hours 00..08 have ended by 09:30; 09..23, the day and its snapshot not.
  const auto final = StoredRecords(*store, "1234", ArchiveKind::Hourly, {2026, 12, 21, 0}, {2026, 12, 21, 23});
  ASSERT_EQ(final.rows.size(), 9u);
  EXPECT_EQ(final.rows[8].stamp.hour, 8);
  const auto all = StoredRecords(*store, "1234", ArchiveKind::Hourly, {2026, 12, 21, 0}, {2026, 12, 21, 23},
                                 Provisional::Include);
  ASSERT_EQ(all.rows.size(), 24u);
  EXPECT_FALSE(all.rows[8].provisional);
  EXPECT_TRUE(all.rows[9].provisional);
  EXPECT_EQ(all.rows[15].record.items[0], 17.0);
  EXPECT_TRUE(StoredRecords(*store, "1234", ArchiveKind::Daily, {2026, 12, 21, 23}, {2026, 12, 21, 23}).rows.empty());
  EXPECT_TRUE(StoredSnapshots(*store, "1234", {2026, 12, 21, 23}, {2026, 12, 21, 23}).rows.empty());
  EXPECT_EQ(StoredSnapshots(*store, "1234", {2026, 12, 21, 23}, {2026, 12, 21, 23}, Provisional::Include).rows.size(),
            1u);

  // Read again the next morning: every value from the new read, now final,
  // also where the new read failed (the provisional value was never a reading of the whole hour).
  b.host.now = {2026, 12, 22, 7, 0, 0};
  b.meter.Clear();
  b.meter.Set(kCmdReadArchiveInteger, 4, kSnapshotKind, Stamp(2026, 12, 21, 23), 5600);
  b.meter.Silent(kCmdReadArchiveReal, 9, kHourlyKind, Stamp(2026, 12, 21, 15));
  HourlyDay(b, 21, 4.0f);
  ASSERT_TRUE(Store(b, StoredJob::Hourly, "Котельная 7").isEmpty());
  const auto after = StoredRecords(*store, "1234", ArchiveKind::Hourly, {2026, 12, 21, 0}, {2026, 12, 21, 23});
  ASSERT_EQ(after.rows.size(), 24u);
  EXPECT_EQ(after.rows[15].record.items[0], 19.0);
  EXPECT_FALSE(after.rows[15].record.ok[9]);
  EXPECT_EQ(after.rows[15].record.failedExchanges, 1);
  EXPECT_EQ(after.rows[3].record.items[0], 7.0);  // a final hour read again: the newer good value
  const auto snap = StoredSnapshots(*store, "1234", {2026, 12, 21, 23}, {2026, 12, 21, 23});
  ASSERT_EQ(snap.rows.size(), 1u);
  EXPECT_EQ(snap.rows[0].snapshot.items[4], 5600.0);
  EXPECT_EQ(StoredRecords(*store, "1234", ArchiveKind::Daily, {2026, 12, 21, 23}, {2026, 12, 21, 23}).rows.size(), 1u);
}

// The views give the readings under names: hour 05 of 20 Dec with
// M1 = 1.5 + 5, T1 = 70.25 + 5/8, B1 10000 ticks = 1 h; the snapshot's Q1.
TEST_P(StoreIdentityTest, TheViewsNameTheColumns) {
  JobBench b;
  b.Identify();
  b.host.picked = {2026, 12, 20, 0, 0, 0};
  for (int h = 0; h < 24; ++h) {
    const std::uint32_t s = Stamp(2026, 12, 20, h);
    b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, s, 1.5f + static_cast<float>(h));
    b.meter.SetReal(kCmdReadArchiveReal, 9, kHourlyKind, s, 70.25f + static_cast<float>(h) / 8);
    b.meter.Set(kCmdReadArchiveInteger, 5, kHourlyKind, s, 10000);
  }
  b.meter.Silent(kCmdReadArchiveReal, 9, kHourlyKind, Stamp(2026, 12, 20, 7));
  b.meter.Set(kCmdReadArchiveInteger, 4, kSnapshotKind, Stamp(2026, 12, 20, 23), 987654);
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Hourly, "Котельная 7").isEmpty());

  QSqlQuery q(store->Database());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT serial, node, period_start, m1, m1_ok, t1_c, t1_ok, b1_h, provisional "
                                    "FROM hourly_readings ORDER BY period_start")))
      << q.lastError().text().toStdString();
  std::vector<std::vector<QVariant>> rows;
  while (q.next()) {
    std::vector<QVariant> row;
    for (int c = 0; c < 9; ++c) row.push_back(q.value(c));
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 24u);
  const auto& h5 = rows[5];
  EXPECT_EQ(h5[0].toString(), QStringLiteral("1234"));
  EXPECT_EQ(h5[1].toString(), QStringLiteral("Котельная 7"));
  EXPECT_EQ(h5[2].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2026-12-20 05:00"));
  EXPECT_EQ(h5[3].toDouble(), 6.5);
  EXPECT_EQ(h5[4].toInt(), 1);
  EXPECT_EQ(h5[5].toDouble(), 70.875);
  EXPECT_EQ(h5[7].toDouble(), 1.0);
  EXPECT_EQ(h5[8].toInt(), 0);
  EXPECT_EQ(rows[7][6].toInt(), 0);  // T1 of 07 failed

  ASSERT_TRUE(q.exec(QStringLiteral("SELECT period_start, q1_count, q1_ok FROM integrators")));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2026-12-20 00:00"));
  EXPECT_EQ(q.value(1).toDouble(), 987654.0);
  EXPECT_EQ(q.value(2).toInt(), 1);
  // The guide's example, as it stands there but for the month.
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT node, serial, period_start, t1_c, t2_c FROM daily_readings "
                                    "WHERE node = 'Котельная 7' AND t1_ok = 1 AND provisional = 0 "
                                    "AND period_start >= '2026-12-01' AND period_start < '2027-01-01' "
                                    "ORDER BY period_start")))
      << q.lastError().text().toStdString();
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(2).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("2026-12-20 00:00"));
  EXPECT_FALSE(q.next());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM monthly_readings")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
}

// Identified well on 1 December (Gcal, channel 1 maximum 50: W1 at 3
// decimals), its 20th read hour by hour with W1 0.5 Gcal/h at 09, then an
// identification on the 22nd with parameters 9 and 10 silent. The history
// of the 20th keeps the good one: «W1, Гкал/ч», 0.5 as 0,500.
TEST_P(StoreIdentityTest, TheHistoryTakesItsUnitsAndDecimalsFromTheGoodIdentification) {
  JobBench b;
  b.host.now = {2026, 12, 1, 8, 0, 0};
  b.Identify();
  ASSERT_TRUE(Store(b, StoredJob::Identification, "Котельная 7").isEmpty());
  b.host.now = {2026, 12, 21, 9, 30, 0};
  b.meter.SetReal(kCmdReadArchiveReal, 4, kHourlyKind, Stamp(2026, 12, 20, 9), 0.5f);
  HourlyDay(b, 20, 1.0f);
  ASSERT_TRUE(Store(b, StoredJob::Hourly, "Котельная 7").isEmpty());
  b.host.now = {2026, 12, 22, 8, 0, 0};
  b.meter.Silent(kCmdReadParameter, 9, 0, 0);
  b.meter.Silent(kCmdReadParameter, 10, 0, 0);
  RunIdentificationJob(b.state.link, b.state.values, b.state.energyUnit, b.state.columns, b.state.ident, b.state.files,
                       b.host);
  ASSERT_TRUE(Store(b, StoredJob::Identification, "Котельная 7").isEmpty());

  const auto meters = StoredMeters(*store);
  ASSERT_EQ(meters.rows.size(), 1u);
  const StoredMeter& meter = meters.rows[0];
  // The failed one read as it stands would change the decimals.
  ASSERT_NE(HeadingFromIdentification(LastIdentification(*store, meter).rows).format.slots[16].decimals, 3);

  const HistoryPeriod day{ArchiveKind::Hourly, {2026, 12, 20, 0}, {2026, 12, 20, 23}};
  const PeriodHeading chosen = HeadingForPeriod(*store, meter, day);
  ASSERT_TRUE(chosen.error.isEmpty()) << chosen.error.toStdString();
  EXPECT_EQ(chosen.heading.unit.text, "Гкал");
  EXPECT_EQ(chosen.heading.format.slots[16].decimals, 3);
  EXPECT_EQ(HistoryColumns(chosen.heading)[12], "W1, Гкал/ч");
  const auto rows = StoredRecords(*store, meter, ArchiveKind::Hourly, day.from, day.to);
  ASSERT_EQ(rows.rows.size(), 24u);
  std::string w1 = HistoryCells(rows.rows[9].record, chosen.heading, ',')[12];
  w1.erase(0, w1.find_first_not_of(' '));
  EXPECT_EQ(w1, "0,500");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreIdentityTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
}  // namespace talvik::testing
