// The store after each real job on a scripted meter holds what the job's
// report printed (its CSV copy: the report's cells, failed values empty)
// and the job's failure count; the same record read again is neither
// doubled nor lost; on SQLite and on PostgreSQL alike.
#include <QSqlQuery>

#include <cstdio>
#include <regex>

#include "abnormal_flags.h"
#include "archive_jobs.h"
#include "archive_plans.h"
#include "current_values_job.h"
#include "history_export.h"
#include "text_format.h"
#include "parameter_report_job.h"
#include "store_test_support.h"
#include "tmpfs_mount.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kHourlyKind = 0, kDailyKind = 1, kMonthlyKind = 2, kSnapshotKind = 3;

std::uint32_t Stamp(int year, int month, int day, int hour) {
  return ArchiveStamp(MonthOf(year, month), day, hour);
}

// The number a status ends with: ", сбоев: N"; 0 without one.
int StatusFailures(const std::string& status) {
  std::smatch m;
  static const std::regex re("сбоев: ([0-9]+)");
  return std::regex_search(status, m, re) ? std::stoi(m[1]) : 0;
}

class StoreJobTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    TALVIK_REQUIRE_BACKEND(GetParam());
    storeFolder = ScratchFolder("talvik-store-db");
    store = std::make_unique<ReadingStore>(FreshStore(GetParam(), storeFolder));
  }
  void TearDown() override {
    store.reset();
    std::error_code ec;
    if (!storeFolder.empty()) std::filesystem::remove_all(storeFolder, ec);
  }

  QString Store(JobBench& b, StoredJob job) { return store->Write(CollectJobReadings(job, b.state, b.When())); }

  // jobs.failures of the last job of that kind.
  int StoredFailures(const char* kind) {
    QSqlQuery q(store->Database());
    q.prepare(QStringLiteral("SELECT failures FROM jobs WHERE kind = ? ORDER BY id DESC"));
    q.addBindValue(QString::fromLatin1(kind));
    EXPECT_TRUE(q.exec());
    return q.next() ? q.value(0).toInt() : -1;
  }
  int Count(const QString& sql) {
    QSqlQuery q(store->Database());
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    return q.next() ? q.value(0).toInt() : -1;
  }

  // Every stored record of the kind and day range equals the CSV row of
  // the same label: the 17 cells and the abnormal-situation text.
  void ExpectStoredAsPrinted(JobBench& b, ReportFile file, ArchiveKind kind, const RecordStamp& from,
                             const RecordStamp& to, const std::vector<std::string>& labels) {
    const auto stored = StoredRecords(*store, "1234", kind, from, to);
    ASSERT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
    ASSERT_EQ(stored.rows.size(), labels.size());
    HistoryHeading heading;
    heading.format = b.state.columns;
    std::map<std::string, std::vector<std::string>> printed;
    for (const auto& row : b.CsvRows(file))
      if (!row.empty()) printed.emplace(row[0], row);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      SCOPED_TRACE(labels[i]);
      const auto it = printed.find(labels[i]);
      ASSERT_NE(it, printed.end());
      const std::vector<std::string> cells = HistoryCells(stored.rows[i].record, heading, '.');
      ASSERT_GE(it->second.size(), 18u);
      for (std::size_t c = 0; c < cells.size(); ++c) EXPECT_EQ(cells[c], it->second[c + 1]) << "cell " << c;
      const ArchiveRecord& r = stored.rows[i].record;
      EXPECT_TRUE(stored.rows[i].wordRead);
      EXPECT_EQ(r.wordOk ? AbnormalText(r.word) : std::string(), it->second.size() > 18 ? it->second[18] : "");
    }
  }

  std::filesystem::path storeFolder;
  std::unique_ptr<ReadingStore> store;
};

TEST_P(StoreJobTest, HourlyJobIsStoredAsItsReportPrintedIt) {
  JobBench b;
  b.Identify();
  ASSERT_TRUE(Store(b, StoredJob::Identification).isEmpty());
  b.host.picked = {2026, 12, 20, 0, 0, 0};
  for (int h = 0; h < 24; ++h) {
    const std::uint32_t s = Stamp(2026, 12, 20, h);
    b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, s, 1.5f + static_cast<float>(h));
    b.meter.SetReal(kCmdReadArchiveReal, 9, kHourlyKind, s, 70.25f + static_cast<float>(h) / 8);
    b.meter.SetReal(kCmdReadArchiveReal, 4, kHourlyKind, s, 0.125f * static_cast<float>(h));
    b.meter.Set(kCmdReadArchiveInteger, 5, kHourlyKind, s, 10000);
    b.meter.Set(kCmdReadArchiveInteger, 17, kHourlyKind, s, h == 5 ? 4u : 0u);
  }
  b.meter.Silent(kCmdReadArchiveReal, 9, kHourlyKind, Stamp(2026, 12, 20, 7));      // T1 of 07 fails
  b.meter.Silent(kCmdReadArchiveInteger, 17, kHourlyKind, Stamp(2026, 12, 20, 3));  // the word of 03 fails
  b.meter.Set(kCmdReadArchiveInteger, 2, kSnapshotKind, Stamp(2026, 12, 20, 23), 987654);
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  const int printedFailures = StatusFailures(b.host.jobStatus);
  ASSERT_EQ(printedFailures, 2) << b.host.jobStatus;
  ASSERT_TRUE(Store(b, StoredJob::Hourly).isEmpty());

  std::vector<std::string> hours;
  for (int h = 0; h < 24; ++h) hours.push_back(FormatInt2(h));
  ExpectStoredAsPrinted(b, ReportFile::Hourly, ArchiveKind::Hourly, {2026, 12, 20, 0}, {2026, 12, 20, 23}, hours);
  EXPECT_EQ(StoredFailures("hourly"), printedFailures);
  const auto day = StoredRecords(*store, "1234", ArchiveKind::Daily, {2026, 12, 20, 0}, {2026, 12, 20, 23});
  ASSERT_EQ(day.rows.size(), 1u);
  EXPECT_FALSE(day.rows[0].wordRead);  // the hourly job reads its day record without the word
  const auto snaps = StoredSnapshots(*store, "1234", {2026, 12, 20, 23}, {2026, 12, 20, 23});
  ASSERT_EQ(snaps.rows.size(), 1u);
  EXPECT_EQ(snaps.rows[0].snapshot.items[2], 987654.0);
  EXPECT_TRUE(snaps.rows[0].snapshot.ok[2]);
  const auto meters = StoredMeters(*store);
  ASSERT_EQ(meters.rows.size(), 1u);
  EXPECT_EQ(meters.rows[0].serial, "1234");
  EXPECT_EQ(meters.rows[0].node, "Котельная 7");
}

TEST_P(StoreJobTest, DailyAndMonthlyJobsAreStoredAsTheirReportsPrintedThem) {
  JobBench b;
  b.Identify();
  b.host.picked = {2026, 11, 10, 0, 0, 0};  // not the PC's month: days 1..30, end snapshot 30, start 31 Oct
  for (int d = 1; d <= 30; ++d) {
    const std::uint32_t s = Stamp(2026, 11, d, 23);
    b.meter.SetReal(kCmdReadArchiveReal, 1, kDailyKind, s, 100.0f + static_cast<float>(d));
    b.meter.SetReal(kCmdReadArchiveReal, 13, kDailyKind, s, 0.5f);
    b.meter.Set(kCmdReadArchiveInteger, 8, kDailyKind, s, 240000);
  }
  b.meter.Silent(kCmdReadArchiveReal, 1, kDailyKind, Stamp(2026, 11, 12, 23));
  b.meter.Set(kCmdReadArchiveInteger, 0, kSnapshotKind, Stamp(2026, 11, 30, 23), 5000);
  b.meter.Set(kCmdReadArchiveInteger, 0, kSnapshotKind, Stamp(2026, 10, 31, 23), 4000);
  RunArchiveJob(RunDailyJob, b.state, b.host);
  const int dailyFailures = StatusFailures(b.host.jobStatus);
  ASSERT_EQ(dailyFailures, 1) << b.host.jobStatus;
  ASSERT_TRUE(Store(b, StoredJob::Daily).isEmpty());
  std::vector<std::string> days;
  for (int d = 1; d <= 30; ++d) days.push_back(FormatInt2(d));
  ExpectStoredAsPrinted(b, ReportFile::Daily, ArchiveKind::Daily, {2026, 11, 1, 0}, {2026, 11, 30, 23}, days);
  EXPECT_EQ(StoredFailures("daily"), dailyFailures);
  // Both snapshots, each under its own day (the start one would take the end one's slot of 31).
  const auto snaps = StoredSnapshots(*store, "1234", {2026, 10, 1, 23}, {2026, 11, 30, 23});
  ASSERT_EQ(snaps.rows.size(), 2u);
  EXPECT_EQ(snaps.rows[0].day.DayText(), "2026-10-31");
  EXPECT_EQ(snaps.rows[0].snapshot.items[0], 4000.0);
  EXPECT_EQ(snaps.rows[1].day.DayText(), "2026-11-30");
  EXPECT_EQ(snaps.rows[1].snapshot.items[0], 5000.0);

  b.meter.SetReal(kCmdReadArchiveReal, 0, kMonthlyKind, Stamp(2026, 11, 25, 23), 12.5f);
  b.meter.Set(kCmdReadArchiveInteger, 17, kMonthlyKind, Stamp(2026, 11, 25, 23), 4096);
  RunArchiveJob(RunMonthlyJob, b.state, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Monthly).isEmpty());
  ExpectStoredAsPrinted(b, ReportFile::Monthly, ArchiveKind::Monthly, {2026, 1, 1, 0}, {2026, 12, 31, 23}, {"25"});
  EXPECT_EQ(StoredFailures("monthly"), 0);
}

TEST_P(StoreJobTest, ParameterAndCurrentValuesAreStoredWithTheirOkMarksAndTheMeterClock) {
  JobBench b;
  b.Identify();
  for (int i = 0; i <= kLastReportedParameter; ++i)
    if (i != 0) b.meter.Parameter(static_cast<std::uint8_t>(i), static_cast<float>(i) / 4);
  RunParameterReportJob(b.state.link, b.state.values, b.state.parameters, b.state.ident, b.state.files, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Parameters).isEmpty());
  EXPECT_EQ(StoredFailures("parameters"), 0);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values v JOIN jobs j ON j.id = v.job_id "
                                 "WHERE j.kind = 'parameters'")),
            kLastReportedParameter + 1);
  b.meter.Silent(kCmdReadParameter, 55, 0, 0);
  RunParameterReportJob(b.state.link, b.state.values, b.state.parameters, b.state.ident, b.state.files, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Parameters).isEmpty());
  EXPECT_EQ(StoredFailures("parameters"), 1);
  // The job stops at its failed read: 0..55 are its readings, 56..122 not.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values v JOIN jobs j ON j.id = v.job_id "
                                 "WHERE j.kind = 'parameters' AND j.failures = 1")),
            56);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values v JOIN jobs j ON j.id = v.job_id "
                                 "WHERE j.kind = 'parameters' AND v.ok = 0 AND v.idx = 55 AND j.failures = 1")),
            1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values v JOIN jobs j ON j.id = v.job_id "
                                 "WHERE j.kind = 'parameters' AND v.idx = 18 AND v.value = 4.5 AND v.ok = 1")),
            2);

  b.meter.SetReal(kCmdReadCurrentValue, 3, 0, 0, 61.5f);
  b.meter.Set(kCmdReadCounter, 2, 0, 0, 123456);
  b.meter.Silent(kCmdReadCounter, 7, 0, 0);
  // 21 Dec 2026 09:41, 17 s.
  b.line.responder = [inner = b.line.responder](const std::vector<std::uint8_t>& r) {
    if (r[2] == kCmdReadClock) return std::optional(FakeMeterLine::Answer(r[1], r[2], 17, 0, 2612210941u));
    return inner(r);
  };
  RunCurrentValuesJob(b.state.link, b.state.values, b.state.columns, b.state.divisor, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Current).isEmpty());
  EXPECT_EQ(StoredFailures("current"), StatusFailures(b.host.jobStatus));
  EXPECT_EQ(StoredFailures("current"), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values WHERE bank = 1 AND idx = 3 AND value = 61.5 AND ok = 1")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values WHERE bank = 2 AND idx = 2 AND value = 123456")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values WHERE bank = 2 AND idx = 7 AND ok = 0")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM job_values WHERE bank IN (1, 2)")),
            kCurrentValueCount + kCounterCount);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM meter_clocks WHERE meter_clock = '2026-12-21 09:41:17' "
                                 "AND pc_time = '2026-12-21 09:30:00' AND ok = 1")),
            1);
}

TEST_P(StoreJobTest, TheSameDayTwiceIsOneRecordAndAFailedRereadKeepsTheGoodOne) {
  JobBench b;
  b.Identify();
  b.host.picked = {2026, 12, 20, 0, 0, 0};
  const std::uint32_t s9 = Stamp(2026, 12, 20, 9);
  b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, s9, 7.5f);
  b.meter.SetReal(kCmdReadArchiveReal, 9, kHourlyKind, s9, 80.0f);
  b.meter.Silent(kCmdReadArchiveReal, 10, kHourlyKind, s9);  // T2 fails the first time
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Hourly).isEmpty());

  // Again: T2 now answers, M1 fails.
  b.meter.Clear();
  b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, s9, 9999.0f);
  b.meter.Silent(kCmdReadArchiveReal, 0, kHourlyKind, s9);
  b.meter.SetReal(kCmdReadArchiveReal, 9, kHourlyKind, s9, 81.0f);
  b.meter.SetReal(kCmdReadArchiveReal, 10, kHourlyKind, s9, 60.0f);
  b.host.now.hour = 10;
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Hourly).isEmpty());

  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM archive_records WHERE kind = 'hourly'")), 24);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM archive_records WHERE kind = 'daily'")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM integrator_snapshots")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE kind = 'hourly'")), 2);
  const auto rows = StoredRecords(*store, "1234", ArchiveKind::Hourly, {2026, 12, 20, 9}, {2026, 12, 20, 9});
  ASSERT_EQ(rows.rows.size(), 1u);
  const HistoryRecord& r = rows.rows[0];
  EXPECT_EQ(r.record.items[0], 7.5);  // the good M1 of the first read stays
  EXPECT_TRUE(r.record.ok[0]);
  EXPECT_EQ(r.record.items[9], 81.0);  // T1 good both times: the newer
  EXPECT_EQ(r.record.items[10], 60.0);  // T2 failed first, good now
  EXPECT_TRUE(r.record.ok[10]);
  EXPECT_EQ(r.failedAt, "2026-12-21 10:30:00");  // the failed re-read is still on record
  EXPECT_EQ(r.record.failedExchanges, 0);  // merged: every value good from one read or the other

  // A third read, all good: everything from it, the failure count of the kept read 0.
  b.meter.Clear();
  b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, s9, 8.0f);
  b.host.now.hour = 11;
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  ASSERT_TRUE(Store(b, StoredJob::Hourly).isEmpty());
  const auto again = StoredRecords(*store, "1234", ArchiveKind::Hourly, {2026, 12, 20, 9}, {2026, 12, 20, 9});
  ASSERT_EQ(again.rows.size(), 1u);
  EXPECT_EQ(again.rows[0].record.items[0], 8.0);
  EXPECT_EQ(again.rows[0].record.items[10], 0.0);
  EXPECT_EQ(again.rows[0].record.failedExchanges, 0);
  EXPECT_EQ(again.rows[0].readAt, "2026-12-21 11:30:00");
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM archive_records WHERE kind = 'hourly'")), 24);
}

TEST_P(StoreJobTest, AMeterWhoseSerialWasNotReadIsNotStoredAndSaysWhy) {
  JobBench b;
  b.meter.Silent(kCmdReadParameter, 0, 0, 0);
  RunIdentificationJob(b.state.link, b.state.values, b.state.energyUnit, b.state.columns, b.state.ident,
                       b.state.files, b.host);
  const QString why = Store(b, StoredJob::Identification);
  EXPECT_EQ(NotStoredSuffix(why), "; в базу не записано: прибор не идентифицирован");
}

// A full disk under the SQLite store: the job that does not fit is refused
// whole with the Russian reason the system texts give, what was stored before stays sound, and the
// same job goes in once there is room again. (PostgreSQL's disk is the
// server's; it reports its own full disk the same way, through its code.)
TEST(StoreFullDisk, AJobThatDoesNotFitIsRefusedWholeAndTheStoreStaysSound) {
  const std::filesystem::path folder = ScratchFolder("talvik-store-full");
  ASSERT_FALSE(folder.empty());
  struct Cleanup {
    std::filesystem::path at;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(at, ec);
    }
  } cleanup{folder};
  TmpfsMount small(folder, "size=512k");
  if (!small.Mounted()) GTEST_SKIP() << small.Reason();
  JobBench b;
  b.Identify();
  b.host.picked = {2026, 12, 20, 0, 0, 0};
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  {
    ReadingStore store(FreshStore(Backend::Sqlite, folder));
    ASSERT_TRUE(store.Write(CollectJobReadings(StoredJob::Hourly, b.state, b.When())).isEmpty());

    ASSERT_TRUE(FillDisk(folder));
    b.host.picked = {2026, 12, 19, 0, 0, 0};
    b.host.now.hour = 10;
    RunArchiveJob(RunHourlyJob, b.state, b.host);
    const JobReadings second = CollectJobReadings(StoredJob::Hourly, b.state, b.When());
    const QString why = store.Write(second);
    EXPECT_TRUE(why.startsWith(QStringLiteral("нет места на диске (database or disk is full"))) << why.toStdString();

    // The first job whole, nothing of the second.
    const auto first = StoredRecords(store, "1234", ArchiveKind::Hourly, {2026, 12, 19, 0}, {2026, 12, 20, 23});
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    ASSERT_EQ(first.rows.size(), 24u);
    for (const HistoryRecord& r : first.rows) EXPECT_EQ(r.stamp.day, 20);
    QSqlQuery q(store.Database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE kind = 'hourly'")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);

    // Room again: the same readings go in.
    std::filesystem::remove(folder / "filler");
    EXPECT_TRUE(store.Write(second).isEmpty());
    const auto both = StoredRecords(store, "1234", ArchiveKind::Hourly, {2026, 12, 19, 0}, {2026, 12, 20, 23});
    EXPECT_EQ(both.rows.size(), 48u);
    QSqlQuery check(store.Database());
    ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
    EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
  }
  QSqlDatabase::removeDatabase(QString());  // nothing of the store left open on the mount
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreJobTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace talvik::testing
