// The month gathered from the store after real jobs on scripted meters: the
// rows the summary prints from and the list of what needs a person, worked
// out from what each meter was told to answer; on SQLite and PostgreSQL.
#include "stored_month.h"

#include "archive_jobs.h"
#include "archive_plans.h"
#include "current_values_job.h"
#include "store_test_support.h"

namespace talvik::testing {
namespace {

constexpr std::uint8_t kDailyKind = 1, kSnapshotKind = 3;

std::uint32_t DayStamp(int day) { return ArchiveStamp(MonthOf(2026, 11), day, kDayRecordHour); }

class StoredMonthTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    TALVIK_REQUIRE_BACKEND(GetParam());
    folder = ScratchFolder("talvik-month-db");
    store = std::make_unique<ReadingStore>(FreshStore(GetParam(), folder));
  }
  void TearDown() override {
    store.reset();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  void Store(JobBench& b, StoredJob job) {
    ASSERT_TRUE(store->Write(CollectJobReadings(job, b.state, b.When())).isEmpty());
  }

  std::filesystem::path folder;
  std::unique_ptr<ReadingStore> store;
};

// November 2026, read on 21 December at 09:30 (not the PC's month: days 1..30,
// snapshots at the end of 31 October and 30 November).
// Meter 1234: day 12 fails one value; T1< on day 7, G1> on day 9; its clock,
// read after, at 09:40:00, ten minutes ahead of the PC's.
// Meter 5678: identified, then silent for its whole daily job.
TEST_P(StoredMonthTest, TheRowsAndWhatNeedsAPersonAreThoseTheMetersGave) {
  JobBench good;
  good.Identify();
  good.host.picked = {2026, 11, 10, 0, 0, 0};
  good.meter.Silent(kCmdReadArchiveReal, 1, kDailyKind, DayStamp(12));
  good.meter.Set(kCmdReadArchiveInteger, 17, kDailyKind, DayStamp(7), 4096);  // bit 12: T1<
  good.meter.Set(kCmdReadArchiveInteger, 17, kDailyKind, DayStamp(9), 2);     // bit 1: G1>
  good.meter.Set(kCmdReadArchiveInteger, 4, kSnapshotKind, ArchiveStamp(MonthOf(2026, 10), 31, kDayRecordHour), 1000);
  good.meter.Set(kCmdReadArchiveInteger, 4, kSnapshotKind, DayStamp(30), 4000);
  RunArchiveJob(RunDailyJob, good.state, good.host);
  Store(good, StoredJob::Daily);
  good.meter.Set(kCmdReadClock, 0, 0, 0, 2612210940u);  // 26·10^8 + 12·10^6 + 21·10^4 + 09·100 + 40
  RunCurrentValuesJob(good.state.link, good.state.values, good.state.columns, good.state.divisor, good.host);
  Store(good, StoredJob::Current);

  JobBench silent;
  silent.Identify(5678);
  silent.host.picked = good.host.picked;
  silent.line.responder = [](const std::vector<std::uint8_t>&) -> std::optional<std::vector<std::uint8_t>> {
    return std::nullopt;
  };
  RunArchiveJob(RunDailyJob, silent.state, silent.host);
  Store(silent, StoredJob::Daily);

  const summary::StoredMonth month = summary::GatherMonth(*store, 2026, 11, summary::kDefaultClockToleranceMin);
  ASSERT_TRUE(month.error.isEmpty()) << month.error.toStdString();
  ASSERT_EQ(month.meters.size(), 2u);
  const summary::MeterMonth& m = month.meters[0];
  EXPECT_EQ(m.serial, "1234");
  EXPECT_EQ(m.node, "Котельная 7");
  ASSERT_EQ(m.days.size(), 30u);
  for (int d = 1; d <= 30; ++d) EXPECT_TRUE(m.days[static_cast<std::size_t>(d - 1)].has_value()) << d;
  EXPECT_FALSE(m.days[11]->ok[1]);  // day 12's failed value
  ASSERT_TRUE(m.start && m.end);
  EXPECT_EQ(m.start->items[4], 1000.0);
  EXPECT_EQ(m.end->items[4], 4000.0);
  EXPECT_EQ(m.lastRead, "2026-12-21 09:30:00");
  // Read only with failures: no last good read to show.
  EXPECT_EQ(month.meters[1].serial, "5678");
  EXPECT_EQ(month.meters[1].lastRead, "");

  EXPECT_EQ(summary::AttentionText(month.attention),
            "Требуют внимания:\n"
            "  Прибор 1234 (Котельная 7): суточных записей со сбоем обмена или без записи: 1, с 2026-11-12 00:00\n"
            "  Прибор 1234 (Котельная 7): часы прибора расходятся с ПК на +10 мин (прибор 2026-12-21 09:40:00, "
            "ПК 2026-12-21 09:30:00), с 2026-12-21 09:30\n"
            "  Прибор 1234 (Котельная 7): НС в суточном архиве: T1< G1> (записей: 2), с 2026-11-07 00:00\n"
            "  Прибор 5678 (Котельная 7): суточных записей со сбоем обмена или без записи: 30, с 2026-11-01 00:00\n");

  // A tolerance above the difference leaves the clock out.
  const summary::StoredMonth lenient = summary::GatherMonth(*store, 2026, 11, 10);
  ASSERT_EQ(lenient.attention.size(), 3u);
  for (const summary::AttentionItem& i : lenient.attention) EXPECT_NE(i.kind, summary::AttentionKind::Clock);
}

// A month the store holds nothing daily of: said as such, once per meter.
TEST_P(StoredMonthTest, AMonthWithoutDailyRecordsIsSaidSo) {
  JobBench b;
  b.Identify();
  b.host.picked = {2026, 11, 10, 0, 0, 0};
  RunArchiveJob(RunDailyJob, b.state, b.host);
  Store(b, StoredJob::Daily);
  const summary::StoredMonth month = summary::GatherMonth(*store, 2026, 9, summary::kDefaultClockToleranceMin);
  ASSERT_TRUE(month.error.isEmpty()) << month.error.toStdString();
  EXPECT_EQ(summary::AttentionText(month.attention),
            "Требуют внимания:\n  Прибор 1234 (Котельная 7): нет суточных записей за месяц, с 2026-09-01 00:00\n");
}

// The hourly job stores its day's record without the word: that day is
// read, not failed, for the summary and its list alike.
TEST_P(StoredMonthTest, ADayTheHourlyJobStoredIsComplete) {
  JobBench b;
  b.Identify();
  b.host.picked = {2026, 11, 5, 0, 0, 0};
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  Store(b, StoredJob::Hourly);
  const summary::StoredMonth month = summary::GatherMonth(*store, 2026, 11, summary::kDefaultClockToleranceMin);
  ASSERT_TRUE(month.error.isEmpty()) << month.error.toStdString();
  ASSERT_EQ(month.meters.size(), 1u);
  ASSERT_TRUE(month.meters[0].days[4].has_value());
  EXPECT_TRUE(summary::Complete(*month.meters[0].days[4]));
  EXPECT_EQ(summary::AttentionText(month.attention),
            "Требуют внимания:\n  Прибор 1234 (Котельная 7): суточных записей со сбоем обмена или без записи: 29, "
            "с 2026-11-01 00:00\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, StoredMonthTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace talvik::testing
