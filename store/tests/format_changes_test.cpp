// The identifications that changed a meter's format, as the store's writes
// keep them (also when a job is stored after a later one) and as an older
// store's rows fill them; the month's format chosen over them is the one
// chosen over every identification; an older store's clock reads filed
// under their meters. On SQLite and on PostgreSQL alike.
#include <QSqlError>
#include <QSqlQuery>

#include "format_changes.h"
#include "store_test_support.h"

namespace talvik::testing {
namespace {

// An identification of meter 1234 at "Котельная 7" that ended on that day
// and hour of December 2026: parameter 20 (maximum flow 2) is `flow2`;
// parameter 9 failed when `unitFailed`.
JobReadings Identification(int day, int hour, float flow2, bool unitFailed = false) {
  JobReadings r;
  r.job = StoredJob::Identification;
  r.serialEntry = 1234;
  r.serialOk = true;
  r.serial = "1234";
  r.line = "COM1";
  r.node = "Котельная 7";
  r.started = r.ended = r.picked = PcDateTime{2026, 12, day, hour, 0, 0};
  const std::pair<int, double> values[] = {{0, 1234}, {3, 25}, {9, 1}, {10, 50}, {20, flow2}, {30, 500}, {40, 20000},
                                           {111, 1}};
  for (const auto& [index, value] : values) {
    const bool ok = !(unitFailed && index == 9);
    r.values.push_back({ValueBank::Parameter, index, ok ? value : 2.4e-38, ok});
    r.failures += ok ? 0 : 1;
  }
  return r;
}

class FormatChangesTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    TALVIK_REQUIRE_BACKEND(GetParam());
    folder = ScratchFolder("talvik-format-changes");
    store = std::make_unique<ReadingStore>(FreshStore(GetParam(), folder));
  }
  void TearDown() override {
    store.reset();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  // The ended_at of every format change, in time order.
  std::vector<std::string> Changes() {
    std::vector<std::string> at;
    QSqlQuery q(store->Database());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT ended_at FROM format_changes ORDER BY ended_at, job_id")))
        << q.lastError().text().toStdString();
    while (q.next()) at.push_back(q.value(0).toString().toStdString());
    return at;
  }

  std::filesystem::path folder;
  std::unique_ptr<ReadingStore> store;
};

TEST_P(FormatChangesTest, OnlyTheGoodIdentificationsThatChangedWhatTheyReadAreKept) {
  // 5 on the 1st and 5th, a failed one on the 10th, 50 on the 14th, 5 again on the 20th.
  for (const JobReadings& r : {Identification(1, 8, 5), Identification(5, 8, 5), Identification(10, 8, 5, true),
                               Identification(14, 10, 50), Identification(20, 8, 5)})
    ASSERT_TRUE(store->Write(r).isEmpty());
  EXPECT_EQ(Changes(),
            (std::vector<std::string>{"2026-12-01 08:00:00", "2026-12-14 10:00:00", "2026-12-20 08:00:00"}));

  // Stored after the later ones: 50 on the 3rd makes the 5th's 5 a change
  // back; 5 on the 2nd repeats the 1st.
  ASSERT_TRUE(store->Write(Identification(3, 8, 50)).isEmpty());
  ASSERT_TRUE(store->Write(Identification(2, 8, 5)).isEmpty());
  const std::vector<std::string> kept{"2026-12-01 08:00:00", "2026-12-03 08:00:00", "2026-12-05 08:00:00",
                                      "2026-12-14 10:00:00", "2026-12-20 08:00:00"};
  EXPECT_EQ(Changes(), kept);

  // The month over every good identification (1st, 2nd: 5; 3rd: 50; 5th: 5;
  // 14th: 50; 20th: 5) changes four times and ends with 5.
  const auto meters = StoredMeters(*store);
  ASSERT_EQ(meters.rows.size(), 1u);
  const auto reads = StoredIdentifications(*store, meters.rows[0], "2026-12-01 00:00:00", "2026-12-31 23:59:59");
  ASSERT_TRUE(reads.error.isEmpty()) << reads.error.toStdString();
  const FormatChoice month = ChooseFormat(reads.rows, "2026-12-01 00:00:00", "2026-12-31 23:59:59");
  ASSERT_TRUE(month.format);
  EXPECT_EQ(month.format->rests[2], 5);
  ASSERT_EQ(month.changes.size(), 4u);
  const std::pair<const char*, const char*> changes[] = {{"2026-12-03 08:00:00", "параметр 20: 5 → 50"},
                                                         {"2026-12-05 08:00:00", "параметр 20: 50 → 5"},
                                                         {"2026-12-14 10:00:00", "параметр 20: 5 → 50"},
                                                         {"2026-12-20 08:00:00", "параметр 20: 50 → 5"}};
  for (std::size_t i = 0; i < month.changes.size(); ++i) {
    EXPECT_EQ(month.changes[i].at, changes[i].first);
    EXPECT_EQ(month.changes[i].what, changes[i].second);
  }
  // From the 6th on: the 5th's 5 before the period, one change on the 14th.
  const auto later = StoredIdentifications(*store, meters.rows[0], "2026-12-06 00:00:00", "2026-12-31 23:59:59");
  const FormatChoice fromSixth = ChooseFormat(later.rows, "2026-12-06 00:00:00", "2026-12-31 23:59:59");
  ASSERT_EQ(fromSixth.changes.size(), 2u);
  EXPECT_EQ(fromSixth.changes[0].at, "2026-12-14 10:00:00");

  // An older store's rows fill the same changes as the writes kept.
  QSqlDatabase db = store->Database();
  ASSERT_TRUE(RefillFormatChanges(db, GetParam() == Backend::Postgres ? StoreDriver::Postgres : StoreDriver::Sqlite)
                  .isEmpty());
  EXPECT_EQ(Changes(), kept);
}

// A meter whose only good identification ran after the month: read with
// it, and said so; one that never read all six: none at all.
TEST_P(FormatChangesTest, TheFirstGoodOneAfterTheMonthOrNone) {
  ASSERT_TRUE(store->Write(Identification(10, 8, 5, true)).isEmpty());
  const auto meter = StoredMeters(*store).rows.at(0);
  const std::string from = "2026-11-01 00:00:00", to = "2026-11-30 23:59:59";
  EXPECT_FALSE(ChooseFormat(StoredIdentifications(*store, meter, from, to).rows, from, to).format);
  ASSERT_TRUE(store->Write(Identification(12, 9, 50)).isEmpty());
  ASSERT_TRUE(store->Write(Identification(15, 9, 5)).isEmpty());
  const FormatChoice november = ChooseFormat(StoredIdentifications(*store, meter, from, to).rows, from, to);
  ASSERT_TRUE(november.format);
  EXPECT_TRUE(november.afterPeriod);
  EXPECT_EQ(november.format->at, "2026-12-12 09:00:00");
  EXPECT_EQ(november.format->rests[2], 50);
  EXPECT_TRUE(november.changes.empty());
}

// A store of version 4 with two meters: three identifications of the first
// (20 = 5, 5, then 50) and a clock read of the second 3 minutes ahead.
// Brought to the current version: the first and third identification are
// its format changes, the clock read is the second meter's.
TEST_P(FormatChangesTest, AnOlderStoresIdentificationsAndClocksAreFiledWhenItIsBroughtUp) {
  ASSERT_TRUE(store->OpenAtVersion(4).isEmpty());
  {
    QSqlQuery q(store->Database());
    QStringList sql{
        "INSERT INTO meters (id, serial, node_name) VALUES (1, '1234', 'Котельная 7'), (2, '0', 'ЦТП 2')",
        "INSERT INTO jobs (id, meter_id, kind, started_at, ended_at, line, node_name, picked, failures) VALUES "
        "(1, 1, 'identification', '2026-12-01 08:00:00', '2026-12-01 08:00:00', 'COM1', 'Котельная 7', '2026-12-01', 0), "
        "(2, 1, 'identification', '2026-12-05 08:00:00', '2026-12-05 08:00:00', 'COM1', 'Котельная 7', '2026-12-05', 0), "
        "(3, 1, 'identification', '2026-12-10 08:00:00', '2026-12-10 08:00:00', 'COM1', 'Котельная 7', '2026-12-10', 0), "
        "(4, 2, 'current', '2026-12-10 09:00:00', '2026-12-10 09:00:00', 'COM1', 'ЦТП 2', '2026-12-10', 0)",
        "INSERT INTO meter_clocks (job_id, meter_clock, pc_time, ok) VALUES "
        "(4, '2026-12-10 09:03:00', '2026-12-10 09:00:00', 1)"};
    for (int job = 1; job <= 3; ++job)
      for (const auto& [index, value] :
           std::vector<std::pair<int, int>>{{0, 1234}, {3, 25}, {9, 1}, {10, 50}, {20, job == 3 ? 50 : 5}, {30, 500},
                                            {40, 20000}, {111, 1}})
        sql << QStringLiteral("INSERT INTO job_values (job_id, bank, idx, value, ok) VALUES (%1, 0, %2, %3, 1)")
                   .arg(job)
                   .arg(index)
                   .arg(value);
    for (const QString& s : sql) ASSERT_TRUE(q.exec(s)) << s.toStdString() << q.lastError().text().toStdString();
  }
  store->Close();
  ASSERT_TRUE(store->Open().isEmpty());
  EXPECT_EQ(Changes(), (std::vector<std::string>{"2026-12-01 08:00:00", "2026-12-10 08:00:00"}));
  const auto clocks = MeterClocksOfEveryMeterBetween(*store, "2026-12-01 00:00:00", "2026-12-31 23:59:59");
  ASSERT_TRUE(clocks.error.isEmpty()) << clocks.error.toStdString();
  ASSERT_EQ(clocks.rows.size(), 1u);
  const auto meters = MetersOfSerial(*store, "0");
  ASSERT_EQ(meters.rows.size(), 1u);
  ASSERT_EQ(clocks.rows.count(meters.rows[0].id), 1u);
  const StoredClock& c = clocks.rows.at(meters.rows[0].id).at(0);
  EXPECT_EQ(c.meter.stamp, MakeMeterStamp(26, 12, 10, 9, 3));
  EXPECT_TRUE(c.meter.ok);
  EXPECT_EQ(c.pc.hour, 9);
  EXPECT_EQ(c.pc.minute, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, FormatChangesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
}  // namespace talvik::testing
