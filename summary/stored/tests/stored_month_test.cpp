// The month gathered from the store after real jobs on scripted meters: the
// rows the summary prints from and the list of what needs a person, worked
// out from what each meter was told to answer; on SQLite and PostgreSQL.
#include "stored_month.h"

#include "archive_jobs.h"
#include "archive_plans.h"
#include "current_values_job.h"
#include "month_rules.h"
#include "store_test_support.h"

#include <QSqlError>
#include <QSqlQuery>

namespace talvik::testing {
namespace {

constexpr std::uint8_t kDailyKind = 1, kMonthlyKind = 2, kSnapshotKind = 3;
// Snapshot items and their numbers in a record.
constexpr std::uint8_t kQ1 = 4, kB1 = 5, kB2 = 7, kTc = 8, kW1 = 4, kW2 = 6;
constexpr std::uint32_t kFullDay = 240000;

std::uint32_t DayStamp(int year, int month, int day) { return ArchiveStamp(MonthOf(year, month), day, kDayRecordHour); }
std::uint32_t DayStamp(int day) { return DayStamp(2026, 11, day); }

// Every day of the month: 24 h of mains and of both systems, 0.5 and 0.25 Gcal/h.
void FullDays(ScriptedMeter& meter, int year, int month) {
  for (int d = 1; d <= DaysInMonth(year, month); ++d) {
    for (std::uint8_t item : {kB1, kB2, kTc}) meter.Set(kCmdReadArchiveInteger, item, kDailyKind, DayStamp(year, month, d), kFullDay);
    meter.SetReal(kCmdReadArchiveReal, kW1, kDailyKind, DayStamp(year, month, d), 0.5f);
    meter.SetReal(kCmdReadArchiveReal, kW2, kDailyKind, DayStamp(year, month, d), 0.25f);
  }
}

void SetSnapshot(ScriptedMeter& meter, int year, int month, int day, std::uint8_t item, std::uint32_t raw) {
  meter.Set(kCmdReadArchiveInteger, item, kSnapshotKind, DayStamp(year, month, day), raw);
}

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
  // The identification at the bench's time, stored.
  void Identify(JobBench& b, float serial = 1234) {
    b.Identify(serial);
    Store(b, StoredJob::Identification);
  }
  summary::StoredMonth Gather(int year, int month, bool reportingDay = false, int tolerance = 5) {
    summary::MonthOptions o;
    o.clockToleranceMin = tolerance;
    o.reportingDay = reportingDay;
    o.now = {2026, 12, 21, 10, 0, 0};
    summary::StoredMonth m = summary::GatherMonth(*store, year, month, o);
    EXPECT_TRUE(m.error.isEmpty()) << m.error.toStdString();
    return m;
  }

  std::filesystem::path folder;
  std::unique_ptr<ReadingStore> store;
};

// November 2026, identified on 5 November (Gcal, volumes, channel 1 at 3
// decimals: divisor 100), read on 21 December at 09:30.
// Meter 1234: Q1 1000 -> 4000 raw = 30.000 Gcal, В1 and В2 +720 h; day 12
// fails one value (figures stand, Тнс not); T1< on day 7, G1> on day 9; its
// clock, read after the month at 09:40:00, ten minutes ahead of the PC's.
// Meter 5678: identified only on 21 December, then silent for its daily job.
TEST_P(StoredMonthTest, TheRowsAndWhatNeedsAPersonAreThoseTheMetersGave) {
  JobBench good;
  good.host.now = {2026, 11, 5, 8, 0, 0};
  Identify(good);
  good.host.now = {2026, 12, 21, 9, 30, 0};
  good.host.picked = {2026, 11, 10, 0, 0, 0};
  FullDays(good.meter, 2026, 11);
  good.meter.Silent(kCmdReadArchiveReal, 1, kDailyKind, DayStamp(12));
  good.meter.Set(kCmdReadArchiveInteger, 17, kDailyKind, DayStamp(7), 4096);  // bit 12: T1<
  good.meter.Set(kCmdReadArchiveInteger, 17, kDailyKind, DayStamp(9), 2);     // bit 1: G1>
  SetSnapshot(good.meter, 2026, 10, 31, kQ1, 1000);
  SetSnapshot(good.meter, 2026, 11, 30, kQ1, 4000);
  for (std::uint8_t item : {kB1, kB2, kTc}) SetSnapshot(good.meter, 2026, 11, 30, item, 30 * kFullDay);
  RunArchiveJob(RunDailyJob, good.state, good.host);
  Store(good, StoredJob::Daily);
  good.meter.Set(kCmdReadClock, 0, 0, 0, 2612210940u);  // 26·10^8 + 12·10^6 + 21·10^4 + 09·100 + 40
  RunCurrentValuesJob(good.state.link, good.state.values, good.state.columns, good.state.divisor, good.host);
  Store(good, StoredJob::Current);

  JobBench silent;
  Identify(silent, 5678);
  silent.host.picked = good.host.picked;
  silent.line.responder = [](const std::vector<std::uint8_t>&) -> std::optional<std::vector<std::uint8_t>> {
    return std::nullopt;
  };
  RunArchiveJob(RunDailyJob, silent.state, silent.host);
  Store(silent, StoredJob::Daily);

  const summary::StoredMonth month = Gather(2026, 11);
  ASSERT_EQ(month.meters.size(), 2u);
  const summary::MeterMonth& m = month.meters[0];
  EXPECT_EQ(m.serial, "1234");
  EXPECT_EQ(m.node, "Котельная 7");
  ASSERT_TRUE(m.identified);
  EXPECT_EQ(m.unit.text, "Гкал");
  EXPECT_TRUE(m.volume);
  ASSERT_EQ(m.days.size(), 30u);
  for (int d = 1; d <= 30; ++d) EXPECT_TRUE(m.days[static_cast<std::size_t>(d - 1)].has_value()) << d;
  EXPECT_FALSE(m.days[11]->ok[1]);  // day 12's failed value
  ASSERT_TRUE(m.start && m.end);
  EXPECT_EQ(m.start->items[4], 1000.0);
  EXPECT_EQ(m.end->items[4], 4000.0);
  EXPECT_EQ(m.lastRead, "2026-12-21 09:30:00");
  const summary::MeterFigures f = summary::Figures(m, CounterDivisor{});
  EXPECT_TRUE(f.counted);
  EXPECT_FALSE(f.abnormalCounted);
  EXPECT_DOUBLE_EQ(f.heat[0], 30.0);
  EXPECT_DOUBLE_EQ(f.hours[0], 720.0);
  // Read only with failures: no last good read to show.
  EXPECT_EQ(month.meters[1].serial, "5678");
  EXPECT_EQ(month.meters[1].lastRead, "");

  EXPECT_EQ(summary::AttentionText(month.attention),
            "Требуют внимания:\n"
            "  Прибор 1234 (Котельная 7): нет суточных данных за 1 дн.: 12.11, с 2026-11-12 00:00\n"
            "  Прибор 1234 (Котельная 7): часы прибора расходятся с ПК на +10 мин (прибор 2026-12-21 09:40:00, "
            "ПК 2026-12-21 09:30:00) (после периода), с 2026-12-21 09:30\n"
            "  Прибор 1234 (Котельная 7): НС в суточном архиве: T1< G1> (записей: 2): 07.11, 09.11, с 2026-11-07 00:00\n"
            "  Прибор 5678 (Котельная 7): исправная идентификация только после периода: 21.12.2026 (единицы и знаки по "
            "ней), с 2026-12-21 09:30\n"
            "  Прибор 5678 (Котельная 7): показания интеграторов на 31.10.2026 24:00 со сбоем обмена, с 2026-10-31 00:00\n"
            "  Прибор 5678 (Котельная 7): показания интеграторов на 30.11.2026 24:00 со сбоем обмена, с 2026-11-30 00:00\n"
            "  Прибор 5678 (Котельная 7): нет суточных данных за 30 дн.: 01.11–30.11, с 2026-11-01 00:00\n");

  // A tolerance above the difference leaves the clock out.
  const summary::StoredMonth lenient = Gather(2026, 11, false, 10);
  ASSERT_EQ(lenient.attention.size(), month.attention.size() - 1);
  for (const summary::AttentionItem& i : lenient.attention) EXPECT_NE(i.kind, summary::AttentionKind::Clock);
}

// Identified well on 5 November (Gcal, channel 1 at 3 decimals), then a
// failed identification on the 20th (parameters 9 and 10 silent: read, the
// unit would be GJ and channel 1 four decimals), then reconfigured on
// 10 December (GJ, channel 1 maximum 5000: 1 decimal). November keeps the
// good one of the 5th: Q1 1000 -> 4000 raw is 30.000 Gcal (3000 / 100),
// not 3000.0 GJ; December's format changed on the 10th.
TEST_P(StoredMonthTest, AFailedIdentificationAndOneAfterTheMonthChangeNothingOfIt) {
  JobBench b;
  b.host.now = {2026, 11, 5, 8, 0, 0};
  Identify(b);
  b.host.now = {2026, 11, 20, 8, 0, 0};
  b.meter.Silent(kCmdReadParameter, 9, 0, 0);
  b.meter.Silent(kCmdReadParameter, 10, 0, 0);
  RunIdentificationJob(b.state.link, b.state.values, b.state.energyUnit, b.state.columns, b.state.ident, b.state.files,
                       b.host);
  Store(b, StoredJob::Identification);
  b.meter.Clear();
  b.host.now = {2026, 12, 10, 8, 0, 0};
  b.meter.Parameter(0, 1234);
  b.meter.Parameter(3, 25);
  b.meter.Parameter(9, 0);
  b.meter.Parameter(111, 1);
  b.meter.Parameter(10, 5000);
  b.meter.Parameter(20, 5);
  b.meter.Parameter(30, 500);
  b.meter.Parameter(40, 20000);
  RunIdentificationJob(b.state.link, b.state.values, b.state.energyUnit, b.state.columns, b.state.ident, b.state.files,
                       b.host);
  Store(b, StoredJob::Identification);
  b.host.now = {2026, 12, 21, 9, 30, 0};
  b.host.picked = {2026, 11, 10, 0, 0, 0};
  FullDays(b.meter, 2026, 11);
  SetSnapshot(b.meter, 2026, 10, 31, kQ1, 1000);
  SetSnapshot(b.meter, 2026, 11, 30, kQ1, 4000);
  RunArchiveJob(RunDailyJob, b.state, b.host);
  Store(b, StoredJob::Daily);

  const summary::StoredMonth november = Gather(2026, 11);
  ASSERT_EQ(november.meters.size(), 1u);
  const summary::MeterMonth& m = november.meters[0];
  ASSERT_TRUE(m.identified);
  EXPECT_EQ(m.unit.text, "Гкал");
  EXPECT_EQ(m.format.slots[16].decimals, 3);
  EXPECT_TRUE(m.formatChanges.empty());
  EXPECT_DOUBLE_EQ(summary::Figures(m, CounterDivisor{}).heat[0], 30.0);

  const summary::StoredMonth december = Gather(2026, 12);
  ASSERT_EQ(december.meters.size(), 1u);
  EXPECT_EQ(december.meters[0].unit.text, " Гдж");
  EXPECT_EQ(december.meters[0].format.slots[16].decimals, 1);
  ASSERT_FALSE(december.attention.empty());
  EXPECT_EQ(december.attention[0].what, "формат прибора изменился 10.12.2026: параметр 9: 1 → 0, параметр 10: 50 → 5000");
}

// Meter 1234: Q1 from 4294931336 to 40 raw. The days give 0.5 Gcal/h × 24 h
// × 30 = 360 Gcal = 36000 raw at divisor 100; the wrap grows 4294967296 -
// 4294931336 + 40 = 36000: taken, 360.000 Gcal. Meter 5678: Q1 from 5000 to
// 12 (a reset): the row says so, out of the totals, and the list names it.
TEST_P(StoredMonthTest, AWrapTheDaysAccountForAndAReset) {
  for (const auto& [serial, from, to] : {std::tuple{1234.0f, 4294931336u, 40u}, std::tuple{5678.0f, 5000u, 12u}}) {
    JobBench b;
    b.host.now = {2026, 11, 5, 8, 0, 0};
    Identify(b, serial);
    b.host.now = {2026, 12, 21, 9, 30, 0};
    b.host.picked = {2026, 11, 10, 0, 0, 0};
    FullDays(b.meter, 2026, 11);
    SetSnapshot(b.meter, 2026, 10, 31, kQ1, from);
    SetSnapshot(b.meter, 2026, 11, 30, kQ1, to);
    RunArchiveJob(RunDailyJob, b.state, b.host);
    Store(b, StoredJob::Daily);
  }
  const summary::StoredMonth month = Gather(2026, 11);
  ASSERT_EQ(month.meters.size(), 2u);
  const summary::MeterFigures wrap = summary::Figures(month.meters[0], CounterDivisor{});
  ASSERT_TRUE(wrap.counted);
  EXPECT_DOUBLE_EQ(wrap.heat[0], 360.0);
  EXPECT_FALSE(summary::Figures(month.meters[1], CounterDivisor{}).counted);
  const std::vector<std::string> lines = summary::SummaryLines(2026, 11, month.meters, CounterDivisor{}, ',');
  EXPECT_NE(lines[6].find("|     360,000 |"), std::string::npos) << lines[6];
  EXPECT_NE(lines[7].find("| требует проверки: Q1 уменьшился с 50,000 до 0,120 "), std::string::npos) << lines[7];
  EXPECT_NE(lines[9].find("| Итого (узлов: 1)     |           | Гкал |     360,000 |"), std::string::npos) << lines[9];
  EXPECT_EQ(lines[10], "Приборов в итогах тепла, массы и наработки: 1 из 2");
  EXPECT_EQ(summary::AttentionText(month.attention),
            "Требуют внимания:\n"
            "  Прибор 5678 (Котельная 7): требует проверки: Q1 уменьшился с 50,000 до 0,120, с 2026-11-01 00:00\n");
}

// The reporting day 15: the period from 16 October to 15 November, its
// snapshots at the ends of 15 October and 15 November (B1 0 -> 744 h over
// 31 days), the monthly record of 15 November saying 710 h.
TEST_P(StoredMonthTest, TheReportingDayTakesTheMonthlyJobsPeriod) {
  JobBench b;
  b.host.now = {2026, 10, 1, 8, 0, 0};
  b.Identify();  // its reporting day of 25, then 15:
  b.meter.Parameter(3, 15);
  RunIdentificationJob(b.state.link, b.state.values, b.state.energyUnit, b.state.columns, b.state.ident, b.state.files,
                       b.host);
  Store(b, StoredJob::Identification);
  b.host.now = {2026, 12, 21, 9, 30, 0};
  FullDays(b.meter, 2026, 10);
  FullDays(b.meter, 2026, 11);
  b.meter.Set(kCmdReadArchiveInteger, kB1, kMonthlyKind, DayStamp(2026, 11, 15), 7100000);
  b.meter.Set(kCmdReadArchiveInteger, kB2, kMonthlyKind, DayStamp(2026, 11, 15), 31 * kFullDay);
  b.meter.Set(kCmdReadArchiveInteger, kTc, kMonthlyKind, DayStamp(2026, 11, 15), 31 * kFullDay);
  for (int month : {10, 11}) {
    b.host.picked = {2026, month, 10, 0, 0, 0};
    RunArchiveJob(RunDailyJob, b.state, b.host);
    Store(b, StoredJob::Daily);
  }
  b.host.picked = {2026, 11, 10, 0, 0, 0};
  RunArchiveJob(RunMonthlyJob, b.state, b.host);
  Store(b, StoredJob::Monthly);
  // The daily jobs read the ends of months only: the ends of the 15ths go in as a job leaves them.
  JobReadings snaps;
  snaps.job = StoredJob::Daily;
  snaps.serial = "1234";
  snaps.serialOk = true;
  snaps.line = "COM1";
  snaps.node = "Котельная 7";
  snaps.started = snaps.ended = snaps.picked = b.host.now;
  for (int month : {10, 11}) {
    StoredSnapshot s;
    s.day = {2026, month, 15, 23};
    s.snapshot.ok.fill(true);
    for (std::uint8_t item : {kB1, kB2, kTc}) s.snapshot.items[item] = month == 10 ? 0 : 31.0 * kFullDay;
    snaps.snapshots.push_back(s);
  }
  ASSERT_TRUE(store->Write(snaps).isEmpty());

  const summary::StoredMonth calendar = Gather(2026, 11);
  ASSERT_EQ(calendar.meters.size(), 1u);
  EXPECT_EQ(summary::PeriodText(calendar.meters[0].period), "с 01.11.2026 00:00 по 30.11.2026 24:00");

  const summary::StoredMonth month = Gather(2026, 11, true);
  ASSERT_EQ(month.meters.size(), 1u);
  const summary::MeterMonth& m = month.meters[0];
  EXPECT_EQ(summary::PeriodText(m.period), "с 16.10.2026 00:00 по 15.11.2026 24:00");
  ASSERT_EQ(m.days.size(), 31u);
  const summary::MeterFigures f = summary::Figures(m, CounterDivisor{});
  EXPECT_EQ(f.missingDays, 0);
  ASSERT_TRUE(f.counted);
  EXPECT_DOUBLE_EQ(f.hours[0], 744.0);
  ASSERT_TRUE(m.monthly);
  const std::vector<std::string> lines = summary::SummaryLines(2026, 11, month.meters, CounterDivisor{}, ',');
  EXPECT_EQ(lines[1], "Период: с 16.10.2026 00:00 по 15.11.2026 24:00 (отчетный день 15, приборов: 1)");
  EXPECT_EQ(summary::AttentionText(month.attention),
            "Требуют внимания:\n"
            "  Прибор 1234 (Котельная 7): месячная запись на 15.11.2026 расходится с интеграторами: В1 710,00 ч (по "
            "интеграторам 744,00 ч), с 2026-11-15 00:00\n");
}

// A daily job of the current month on 21 December reads days 21 to 31 and
// the end snapshot before their end: not final, left out. Read again on
// 2 January, they are.
TEST_P(StoredMonthTest, DaysReadBeforeTheyEndedAreLeftOutUntilReadAgain) {
  JobBench b;
  b.host.now = {2026, 11, 5, 8, 0, 0};
  Identify(b);
  b.host.now = {2026, 12, 21, 9, 30, 0};
  b.host.picked = {2026, 12, 21, 0, 0, 0};
  FullDays(b.meter, 2026, 12);
  RunArchiveJob(RunDailyJob, b.state, b.host);
  Store(b, StoredJob::Daily);
  summary::MeterFigures f = summary::Figures(Gather(2026, 12).meters.at(0), CounterDivisor{});
  EXPECT_EQ(f.missingDays, 11);  // 21 to 31
  EXPECT_FALSE(f.endGood);

  b.host.now = {2027, 1, 2, 9, 0, 0};
  b.host.picked = {2026, 12, 10, 0, 0, 0};
  RunArchiveJob(RunDailyJob, b.state, b.host);
  Store(b, StoredJob::Daily);
  f = summary::Figures(Gather(2026, 12).meters.at(0), CounterDivisor{});
  EXPECT_EQ(f.missingDays, 0);
  EXPECT_TRUE(f.endGood);
}

// The hourly job stores its day's record without the word: that day is
// read, not failed, for the summary and its list alike.
TEST_P(StoredMonthTest, ADayTheHourlyJobStoredIsComplete) {
  JobBench b;
  b.host.now = {2026, 11, 1, 8, 0, 0};
  Identify(b);
  b.host.now = {2026, 12, 21, 9, 30, 0};
  b.host.picked = {2026, 11, 5, 0, 0, 0};
  FullDays(b.meter, 2026, 11);
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  Store(b, StoredJob::Hourly);
  const summary::StoredMonth month = Gather(2026, 11);
  ASSERT_EQ(month.meters.size(), 1u);
  ASSERT_TRUE(month.meters[0].days[4].has_value());
  EXPECT_TRUE(summary::Complete(*month.meters[0].days[4]));
  const std::string list = summary::AttentionText(month.attention);
  EXPECT_NE(list.find("  Прибор 1234 (Котельная 7): нет суточных данных за 29 дн.: 01.11–04.11, 06.11–30.11, с "
                      "2026-11-01 00:00\n"),
            std::string::npos)
      << list;
}

// A node the pollers' round of the month gave up on is named in the month's
// list by its name, with the round, its failed tries and the last reason;
// a node done, one still pending and a round of another month are not.
TEST_P(StoredMonthTest, ANodeARoundOfTheMonthGaveUpOnIsNamed) {
  ASSERT_TRUE(store->Open(ReadingStore::OpenMode::Write).isEmpty());
  QSqlQuery q(store->Database());
  for (const char* sql : {
           "INSERT INTO nodes (id, name, imported_at) VALUES (1, 'Котельная 3', '2026-10-30 12:00:00'),"
           " (2, 'ЦТП 7', '2026-10-30 12:00:00'), (3, 'Школа', '2026-10-30 12:00:00')",
           "INSERT INTO rounds (id, name, jobs, created_at) VALUES (1, 'ночь-2026-11-03', 'daily', '2026-11-03 02:00:00'),"
           " (2, 'ночь-2026-12-01', 'daily', '2026-12-01 02:00:00')",
           "INSERT INTO round_nodes (round_id, node_id, state, tries, failures, last_error, ended_at) VALUES"
           " (1, 1, 'failed', 3, 3, 'Нет соединения с 127.0.0.1:9.\nСервер не ответил.', '2026-11-03 02:40:00'),"
           " (1, 2, 'done', 1, 0, '', '2026-11-03 02:05:00'), (1, 3, 'pending', 1, 1, 'сбоев обмена: 4', NULL),"
           " (2, 3, 'failed', 3, 3, 'сбоев обмена: 9', '2026-12-01 03:00:00')"})
    ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();

  const summary::StoredMonth m = Gather(2026, 11);
  std::vector<const summary::AttentionItem*> named;
  for (const summary::AttentionItem& i : m.attention)
    if (i.kind == summary::AttentionKind::NodeNotRead) named.push_back(&i);
  ASSERT_EQ(named.size(), 1u) << summary::AttentionText(m.attention);
  EXPECT_EQ(named[0]->name, "Котельная 3");
  EXPECT_EQ(named[0]->what,
            "не считан в обходе \"ночь-2026-11-03\" (неудачных попыток: 3): Нет соединения с 127.0.0.1:9. Сервер не ответил");
  EXPECT_EQ(summary::SinceText(named[0]->since), "2026-11-03 02:40");
  EXPECT_NE(summary::AttentionText(m.attention).find("  Узел \"Котельная 3\": не считан в обходе"), std::string::npos)
      << summary::AttentionText(m.attention);
}

// Two nodes whose meters both answer serial 0. At «Котельная 7»: identified
// on 5 November in Gcal, channel 1 maximum 50 (3 decimals: divisor 100),
// Q1 1000 -> 4000 raw = 30.000 Gcal, its daily job clean on 21 December at
// 09:30. At «ЦТП 2»: identified on 6 November in GJ, channel 1 maximum 5000
// (1 decimal: divisor 1), Q1 2000 -> 2600 raw = 600.0 GJ, its daily job at
// 09:40 losing one value of day 12, so its last clean job is its
// identification. Each row keeps its own; the list names the clash.
TEST_P(StoredMonthTest, TwoMetersOfSerialZeroAtTwoNodesEachKeepTheirOwnRow) {
  const auto store = [this](JobBench& b, StoredJob job, const std::string& node) {
    ASSERT_TRUE(
        this->store->Write(CollectJobReadings(job, b.state, {"COM1", node, b.host.now, b.host.picked, b.host.now}))
            .isEmpty());
  };
  JobBench boiler, substation;
  boiler.host.now = {2026, 11, 5, 8, 0, 0};
  boiler.Identify(0);
  store(boiler, StoredJob::Identification, "Котельная 7");
  substation.host.now = {2026, 11, 6, 8, 0, 0};
  substation.meter.Parameter(0, 0);
  substation.meter.Parameter(3, 25);
  substation.meter.Parameter(9, 0);
  substation.meter.Parameter(111, 1);
  substation.meter.Parameter(10, 5000);
  substation.meter.Parameter(20, 5);
  substation.meter.Parameter(30, 500);
  substation.meter.Parameter(40, 20000);
  RunIdentificationJob(substation.state.link, substation.state.values, substation.state.energyUnit,
                       substation.state.columns, substation.state.ident, substation.state.files, substation.host);
  store(substation, StoredJob::Identification, "ЦТП 2");

  for (auto [b, node, q1From, q1To, minute] :
       {std::tuple{&boiler, "Котельная 7", 1000u, 4000u, 30}, std::tuple{&substation, "ЦТП 2", 2000u, 2600u, 40}}) {
    b->host.now = {2026, 12, 21, 9, minute, 0};
    b->host.picked = {2026, 11, 10, 0, 0, 0};
    FullDays(b->meter, 2026, 11);
    SetSnapshot(b->meter, 2026, 10, 31, kQ1, q1From);
    SetSnapshot(b->meter, 2026, 11, 30, kQ1, q1To);
    if (b == &substation) b->meter.Silent(kCmdReadArchiveReal, 1, kDailyKind, DayStamp(12));
    RunArchiveJob(RunDailyJob, b->state, b->host);
    store(*b, StoredJob::Daily, node);
  }

  const summary::StoredMonth month = Gather(2026, 11);
  ASSERT_EQ(month.meters.size(), 2u);
  const summary::MeterMonth& a = month.meters[0];
  const summary::MeterMonth& b = month.meters[1];
  EXPECT_EQ(a.serial, "0");
  EXPECT_EQ(a.node, "Котельная 7");
  EXPECT_EQ(b.serial, "0");
  EXPECT_EQ(b.node, "ЦТП 2");
  ASSERT_TRUE(a.identified && b.identified);
  EXPECT_EQ(a.unit.text, "Гкал");
  EXPECT_EQ(a.format.slots[16].decimals, 3);
  EXPECT_EQ(b.unit.text, " Гдж");
  EXPECT_EQ(b.format.slots[16].decimals, 1);
  EXPECT_TRUE(a.formatChanges.empty());
  EXPECT_TRUE(b.formatChanges.empty());
  EXPECT_DOUBLE_EQ(summary::Figures(a, CounterDivisor{}).heat[0], 30.0);
  EXPECT_DOUBLE_EQ(summary::Figures(b, CounterDivisor{}).heat[0], 600.0);
  EXPECT_EQ(a.lastCleanJob, "2026-12-21 09:30:00");
  EXPECT_EQ(b.lastCleanJob, "2026-11-06 08:00:00");
  EXPECT_TRUE(a.days[11]->ok[1]);
  EXPECT_FALSE(b.days[11]->ok[1]);

  // The store's clashes and the list's item name the same nodes.
  const auto clashes = SerialClashes(*this->store);
  ASSERT_EQ(clashes.rows.size(), 1u);
  EXPECT_EQ(clashes.rows[0].serial, "0");
  EXPECT_EQ(clashes.rows[0].nodes, (std::vector<std::string>{"Котельная 7", "ЦТП 2"}));
  ASSERT_FALSE(month.attention.empty());
  EXPECT_EQ(month.attention[0].kind, summary::AttentionKind::SerialClash);
  EXPECT_EQ(month.attention[0].what, "два прибора с номером 0: узлы Котельная 7, ЦТП 2");
  int clashItems = 0;
  for (const summary::AttentionItem& i : month.attention) {
    clashItems += i.kind == summary::AttentionKind::SerialClash ? 1 : 0;
    EXPECT_NE(i.kind, summary::AttentionKind::FormatChanged) << i.what;
  }
  EXPECT_EQ(clashItems, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoredMonthTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace talvik::testing
