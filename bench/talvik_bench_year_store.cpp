// A year of a fleet in the store: 2,000 meters x 365 days (17.5 M hourly
// records, 2.2 M jobs: each day an identification, an hourly and a
// current-values job with its clock read; the identifications' parameters;
// the daily records and snapshots) built with the store's own tables on
// SQLite and on a throw-away PostgreSQL cluster, then the month's summary
// (GatherMonth over every meter) and one meter's history timed.
//   talvik_bench_year_store [--meters N] [--days D] [--sqlite-only | --postgres-only]
// Then the same without the index on jobs (meter_id, kind, id), for comparison.
// Not a test: building the full size takes minutes.
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "format_changes.h"
#include "history_export.h"
#include "pg_cluster.h"
#include "reading_store.h"
#include "store_queries.h"
#include "stored_month.h"

namespace {

using namespace talvik;
using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, which a change of the system time does not move, so differences
// between two readings hold during long builds.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The day d (0 = 1 Jan 2025) as text, per database.
QString Day(bool pg, const QString& d) {
  // Gives an SQL expression, not a date: d is itself SQL, such as "d.d" or "d.d + 1". SQLite needs
  // the brackets round %1, or || would join the text before the sum is taken. Day 364 becomes
  // 2025-12-31, and "d.d + 1" there becomes 2026-01-01.
  return pg ? QStringLiteral("to_char(DATE '2025-01-01' + %1, 'YYYY-MM-DD')").arg(d)
            : QStringLiteral("date('2025-01-01', '+' || (%1) || ' days')").arg(d);  // || binds before +
}

// Runs one statement and prints its time under the label what. The false on failure is what stops
// the && chains in Build, so a later step does not run on rows that were not made.
bool Exec(QSqlDatabase db, const QString& sql, const char* what) {
  QSqlQuery q(db);
  const auto t = Clock::now();
  if (!q.exec(sql)) {
    std::printf("  %s failed: %s\n", what, q.lastError().text().toUtf8().constData());
    return false;
  }
  std::printf("  %-34s %7.1f s\n", what, Since(t));
  std::fflush(stdout);
  return true;
}

// Jobs have ids ((meter - 1) * days + day) * 3 + k + 1, k 0 identification, 1 hourly, 2 current.
bool Build(ReadingStore& store, bool pg, int meters, int days) {
  QSqlDatabase db = store.Database();
  const QString m = QString::number(meters), n = QString::number(days);
  const QString series = pg ? QStringLiteral("generate_series(%1, %2)") : QString();
  // A bracketed sub-select with one integer column called name, both ends included: 0 to 23 gives
  // 24 rows. The caller adds the alias, so range("m", ...) followed by mm is read as mm.m. Joining
  // several of these without a condition gives one row per meter, day and hour.
  const auto range = [&](const char* name, int from, int to) {
    return pg ? QStringLiteral("(SELECT generate_series(%1, %2) AS %3)").arg(from).arg(to).arg(QLatin1String(name))
              : QStringLiteral("(WITH RECURSIVE s(%3) AS (SELECT %1 UNION ALL SELECT %3 + 1 FROM s WHERE %3 < %2) "
                               "SELECT %3 FROM s)")
                    .arg(from)
                    .arg(to)
                    .arg(QLatin1String(name));
  };
  if (pg) {
    QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = 0"));  // one statement builds 17.5 M rows
  } else {
    // Set before BEGIN because SQLite does not change synchronous inside a transaction. Without
    // syncs a power cut can ruin the file, which is acceptable for a store that main deletes at
    // the end.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    // A negative cache_size counts KiB rather than pages, so this is about 410 MB. It stays in
    // force on this connection after the build.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size=-400000"));
  }
  QStringList v, ok;
  // The column lists follow kItemCount, while the flags in ones17 are written out by hand: the two
  // must agree at 17 or the archive INSERTs fail on their column count.
  for (int i = 0; i < ArchiveRecord::kItemCount; ++i) v << QStringLiteral("v%1").arg(i), ok << QStringLiteral("ok%1").arg(i);
  QStringList hv;  // hourly values: vary with meter, day and hour
  // Item i of meter m at hour h is m * 0.001 + h * 0.25 + i; meter 2, hour 3, item 5 gives 5.752.
  // The expression needs an alias h with a column h, which is why the daily INSERT joins a one-row
  // (SELECT 5 AS h) h.
  for (int i = 0; i < ArchiveRecord::kItemCount; ++i) hv << QStringLiteral("mm.m * 0.001 + h.h * 0.25 + %1").arg(i);
  QStringList sv;  // snapshot counters grow by a fixed amount a day
  // Nine rates for v0 to v8, which the snapshot INSERT names one by one. This array,
  // IntegratorSnapshot::kItemCount and the flags in ones have to change together.
  const int rate[] = {30000, 29000, 5000, 2500, 900, 235000, 150, 235000, 239000};
  // The ".0" keeps the product out of 32-bit integers, in which PostgreSQL would otherwise
  // calculate: 239000 * 9132 is 2,182,548,000 on day 0 already, above the limit of 2,147,483,647.
  // Meter 1 starts item 0 at 273,960,001 and gains 30,000 a day.
  for (int i = 0; i < IntegratorSnapshot::kItemCount; ++i) sv << QStringLiteral("%1.0 * (d.d + 9132) + mm.m").arg(rate[i]);
  const QString ones = QStringLiteral("1, 1, 1, 1, 1, 1, 1, 1, 1");
  const QString ones17 = ones + QStringLiteral(", 1, 1, 1, 1, 1, 1, 1, 1");
  // Only %1 is filled here; the marker left over takes the job's place in the day, so job.arg(1)
  // is the identification, arg(2) the hourly and arg(3) the current job. With 365 days, meter 2's
  // hourly job on day 0 is (1 * 365 + 0) * 3 + 2 = 1097. The ids run without gaps because d.d
  // stays below the day count.
  const QString job = QStringLiteral("((mm.m - 1) * %1 + d.d) * 3 + %2").arg(n);
  // Every record read the next morning, after its period ended: final.
  const QString readAt = Day(pg, QStringLiteral("d.d + 1")) + QStringLiteral(" || ' 03:01:00'");
  const auto t = Clock::now();
  // One transaction, with meters and jobs first because the later rows carry their ids. COMMIT is
  // reached only when each statement before it succeeded. The jobs statement strips " + 0" and
  // adds k.k + 1 itself, so one SELECT makes all three kinds. Hourly, daily and snapshot rows all
  // point to the day's hourly job. In the hourly INSERT the tenth marker has its own arg call,
  // since the call with many strings takes at most nine.
  bool good =
      Exec(db, QStringLiteral("BEGIN"), "begin") &&
      Exec(db,
           QStringLiteral("INSERT INTO meters (id, serial, node_name) SELECT mm.m, CAST(100000 + mm.m AS TEXT), "
                          "'Узел ' || CAST(mm.m AS TEXT) FROM %1 mm")
               .arg(range("m", 1, meters)),
           "meters") &&
      Exec(db,
           QStringLiteral("INSERT INTO jobs (id, meter_id, kind, started_at, ended_at, line, node_name, picked, failures) "
                          "SELECT %1 + k.k + 1, mm.m, CASE k.k WHEN 0 THEN 'identification' WHEN 1 THEN 'hourly' ELSE "
                          "'current' END, %2 || ' 03:00:00', %2 || ' 03:01:00', 'GSM', 'Узел ' || CAST(mm.m AS TEXT), "
                          "%2, 0 FROM %3 mm, %4 d, %5 k")
               .arg(job.arg(0).replace(QStringLiteral(" + 0"), QString()), Day(pg, QStringLiteral("d.d")),
                    range("m", 1, meters), range("d", 0, days - 1), range("k", 0, 2)),
           "jobs") &&
      Exec(db,
           QStringLiteral("INSERT INTO job_values (job_id, bank, idx, value, ok) SELECT %1, 0, p.p, "
                          "CASE p.p WHEN 0 THEN 100000 + mm.m WHEN 3 THEN 25 WHEN 9 THEN 1 WHEN 111 THEN 0 "
                          "WHEN 10 THEN 50 WHEN 20 THEN 50 WHEN 30 THEN 20 ELSE 20 END, 1 FROM %2 mm, %3 d, "
                          "(SELECT 0 AS p UNION ALL SELECT 3 UNION ALL SELECT 9 UNION ALL SELECT 10 UNION ALL SELECT 20 "
                          "UNION ALL SELECT 30 UNION ALL SELECT 40 UNION ALL SELECT 111) p")
               .arg(job.arg(1), range("m", 1, meters), range("d", 0, days - 1)),
           "identification values") &&
      Exec(db,
           QStringLiteral("INSERT INTO meter_clocks (job_id, meter_clock, pc_time, ok, meter_id) SELECT %1, %2 || "
                          "' 03:01:05', %2 || ' 03:01:00', 1, mm.m FROM %3 mm, %4 d")
               .arg(job.arg(3), Day(pg, QStringLiteral("d.d")), range("m", 1, meters), range("d", 0, days - 1)),
           "clocks") &&
      Exec(db,
           (QStringLiteral("INSERT INTO archive_records (meter_id, kind, stamp, %1, %2, word, word_ok, read_at, failed, "
                           "job_id, provisional) SELECT mm.m, 'hourly', %3 || ' ' || %4, %5, %6, 0, 1, ") +
            readAt + QStringLiteral(", 0, %7, 0 FROM %8 mm, %9 d, %10 h"))
               .arg(v.join(QStringLiteral(", ")), ok.join(QStringLiteral(", ")), Day(pg, QStringLiteral("d.d")),
                    pg ? QStringLiteral("lpad(CAST(h.h AS TEXT), 2, '0') || ':00'")
                       : QStringLiteral("substr('0' || h.h, -2) || ':00'"),
                    hv.join(QStringLiteral(", ")), ones17, job.arg(2), range("m", 1, meters), range("d", 0, days - 1))
               .arg(range("h", 0, 23)),
           "hourly records") &&
      Exec(db,
           (QStringLiteral("INSERT INTO archive_records (meter_id, kind, stamp, %1, %2, word, word_ok, read_at, failed, "
                           "job_id, provisional) SELECT mm.m, 'daily', %3 || ' 23:00', %4, %5, NULL, NULL, ") +
            readAt + QStringLiteral(", 0, %6, 0 FROM %7 mm, %8 d, (SELECT 5 AS h) h"))
               .arg(v.join(QStringLiteral(", ")), ok.join(QStringLiteral(", ")), Day(pg, QStringLiteral("d.d")),
                    hv.join(QStringLiteral(", ")), ones17, job.arg(2), range("m", 1, meters), range("d", 0, days - 1)),
           "daily records") &&
      Exec(db,
           (QStringLiteral("INSERT INTO integrator_snapshots (meter_id, day, v0, v1, v2, v3, v4, v5, v6, v7, v8, ok0, ok1, "
                           "ok2, ok3, ok4, ok5, ok6, ok7, ok8, read_at, failed, job_id, provisional) SELECT mm.m, %1, %2, "
                           "%3, ") +
            readAt + QStringLiteral(", 0, %4, 0 FROM %5 mm, %6 d"))
               .arg(Day(pg, QStringLiteral("d.d")), sv.join(QStringLiteral(", ")), ones, job.arg(2),
                    range("m", 1, meters), range("d", 0, days - 1)),
           "snapshots") &&
      Exec(db, QStringLiteral("COMMIT"), "commit");
  if (good) {
    // The format changes as the store's writes keep them, made from the rows above.
    const auto t0 = Clock::now();
    // An empty text means success; anything else is the error, and it keeps the sequences and
    // ANALYZE below from running.
    const QString why = RefillFormatChanges(db, pg ? StoreDriver::Postgres : StoreDriver::Sqlite);
    if (!why.isEmpty()) std::printf("  format changes failed: %s\n", why.toUtf8().constData());
    else std::printf("  %-34s %7.1f s\n", "format changes", Since(t0));
    good = why.isEmpty();
  }
  if (good && pg) {
    // Rows inserted with explicit ids do not advance PostgreSQL's sequences. Without setval the
    // next job stored would ask for an id already taken; at full size it now gets 2,190,001.
    // ANALYZE then gives the planner real row counts, without which the timings would rest on
    // default guesses.
    good = Exec(db, QStringLiteral("SELECT setval('meters_id_seq', (SELECT MAX(id) FROM meters))"), "meters sequence") &&
           Exec(db, QStringLiteral("SELECT setval('jobs_id_seq', (SELECT MAX(id) FROM jobs))"), "jobs sequence") &&
           Exec(db, QStringLiteral("ANALYZE"), "analyze");
  } else if (good) {
    // SQLite has no sequences to move, but its planner too chooses indexes better with the
    // statistics ANALYZE stores.
    good = Exec(db, QStringLiteral("ANALYZE"), "analyze");
  }
  std::printf("  built in %.1f s\n", Since(t));
  (void)series;
  return good;
}

// The highest resident size of the process so far, in kilobytes on Linux. It never falls, so a
// difference between two calls shows growth only beyond the earlier peak, and the SQLite run's
// peak carries over into the PostgreSQL run.
long PeakKb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Takes a copy, so the caller's order stays. The list must not be empty; of an even count the
// upper middle value is returned, while the 5 and 21 runs timed here have a true middle.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each of the summary's four queries over the first `sample` meters, in ms a meter.
void PerMeter(const char* name, ReadingStore& store, std::size_t sample) {
  auto all = StoredMeters(store).rows;
  // The min matters: resize to more than the stored count would append blank meters. At least one
  // meter must be stored, as the times are divided by the count.
  all.resize(std::min(all.size(), sample));
  // Build stamps daily records 23:00, so first to to spans July's 31 daily records, while from is
  // the evening before, the snapshot that July's consumption starts from.
  const RecordStamp from{2025, 6, 30, 23}, first{2025, 7, 1, 23}, to{2025, 7, 31, 23};
  const auto each = [&](const char* what, const std::function<void(const StoredMeter&)>& query) {
    const auto t = Clock::now();
    for (const StoredMeter& m : all) query(m);
    std::printf("    %-22s %.2f ms a meter\n", what, Since(t) * 1000 / static_cast<double>(all.size()));
  };
  std::printf("%s, each query for the first %zu meters:\n", name, all.size());
  each("last identification", [&](const StoredMeter& m) { LastIdentification(store, m); });
  each("daily records", [&](const StoredMeter& m) { StoredRecords(store, m, ArchiveKind::Daily, first, to); });
  each("snapshots", [&](const StoredMeter& m) { StoredSnapshots(store, m, from, to); });
  each("last clock", [&](const StoredMeter& m) { LastMeterClock(store, m); });
}

void Measure(const char* name, ReadingStore& store, int meters) {
  std::vector<double> summary;
  std::size_t rows = 0;
  int complete = 0;
  for (int i = 0; i < 5; ++i) {
    const auto t = Clock::now();
    summary::MonthOptions options;
    options.clockToleranceMin = 10;
    // A fixed time after the last reading of a full year (1 January 2026, 03:01), so the summary
    // does not depend on the day the benchmark is run.
    options.now = PcDateTime{2026, 1, 10, 12, 0, 0};
    const summary::StoredMonth month = summary::GatherMonth(store, 2025, 7, options);
    summary.push_back(Since(t));
    if (!month.error.isEmpty()) std::printf("  summary failed: %s\n", month.error.toUtf8().constData());
    rows = month.meters.size();
    // Reset on each run, otherwise the five runs would add up; rows and complete describe the last
    // one.
    complete = 0;
    for (const auto& m : month.meters) complete += m.start && m.end ? 1 : 0;
  }
  const auto all = StoredMeters(store).rows;
  const RecordStamp from{2025, 6, 30, 23}, first{2025, 7, 1, 23}, to{2025, 7, 31, 23};
  // The same four for every meter at once.
  {
    const auto t = Clock::now();
    const auto ids = LastIdentificationOfEveryMeter(store);
    // One clock runs through all four queries, and each time is what remains after subtracting
    // those before it.
    const double tIds = Since(t);
    const auto days = StoredRecordsOfEveryMeter(store, ArchiveKind::Daily, first, to);
    const double tDays = Since(t) - tIds;
    const auto snaps = StoredSnapshotsOfEveryMeter(store, {from, to});
    const double tSnaps = Since(t) - tIds - tDays;
    const auto clocks = LastMeterClockOfEveryMeter(store);
    std::printf("    identifications %.3f s, daily records %.3f s, snapshots %.3f s, clocks %.3f s\n", tIds, tDays,
                tSnaps, Since(t) - tIds - tDays - tSnaps);
    std::size_t dayRows = 0;
    // Rows are grouped by meter, so they are summed here to compare with the expected 31 a meter,
    // 62,000 for 2,000 meters.
    for (const auto& [id, rows] : days.rows) dayRows += rows.size();
    std::printf("    the four for every meter at once: %.3f s (%zu identifications, %zu daily records, %zu meters' "
                "snapshots, %zu clocks)%s\n",
                Since(t), ids.rows.size(), dayRows, snaps.rows.size(), clocks.rows.size(),
                (ids.error + days.error + snaps.error + clocks.error).toUtf8().constData());
  }
  // The summary's other fleet-wide queries: the identifications its periods need, the clocks read in the month, the last clean jobs.
  {
    auto t = Clock::now();
    const auto reads = StoredIdentificationsOfEveryMeter(store, "2025-06-01 00:00:00", "2025-07-31 23:59:59");
    const double tReads = Since(t);
    t = Clock::now();
    const auto clocks = MeterClocksOfEveryMeterBetween(store, "2025-07-01 00:00:00", "2025-07-31 23:59:59");
    const double tClocks = Since(t);
    t = Clock::now();
    const auto clean = LastCleanJobOfEveryMeter(store);
    std::printf("    identifications of June and July %.3f s (%zu meters), clocks of July %.3f s (%zu meters), "
                "last clean jobs %.3f s (%zu meters)%s\n",
                tReads, reads.rows.size(), tClocks, clocks.rows.size(), Since(t), clean.rows.size(),
                (reads.error + clocks.error + clean.error).toUtf8().constData());
  }
  std::vector<double> history;
  std::size_t hours = 0;
  for (int i = 0; i < 21; ++i) {
    // Steps of 97 spread the reads over the fleet instead of rereading one meter's cached pages.
    // The remainder keeps the serial between 100001 and 100000 + meters, the ones Build made: with
    // 10 meters, i = 1 gives 100008.
    const StoredMeter meter{std::to_string(100000 + 1 + (i * 97) % meters), {}, 0};
    const auto t = Clock::now();
    hours = StoredRecords(store, meter.serial, ArchiveKind::Hourly, {2025, 7, 1, 0}, {2025, 7, 31, 23}).rows.size();
    history.push_back(Since(t));
  }
  // The history over two centuries of hours (1.75 M slots, one year of them
  // stored), streamed as talvarc-cli history writes it: time and peak memory.
  {
    const StoredMeter meter = all.front();
    const auto period = ParseHistoryPeriod(ArchiveKind::Hourly, "1901-01-01..2100-12-31", nullptr);
    // Read before the clock starts, so the time below covers the records and the writing alone.
    const HistoryHeading heading = HeadingFromIdentification(LastIdentification(store, meter).rows);
    std::size_t bytes = 0, lines = 0;
    const long before = PeakKb();
    const auto t = Clock::now();
    // The sink only counts bytes and calls; no file is written, so disk speed stays out of the
    // result.
    HistoryWriter writer(HistoryWriter::Form::Text, meter.serial, *period, heading, ',',
                         [&](const std::string& s) { bytes += s.size(), ++lines; });
    HistorySlotWalk walk(*period);
    writer.Begin();
    // A merge of two ascending sequences, stored records and calendar slots. Slots before the
    // record's label go out empty, the matching slot goes out with the record, and the walk moves
    // past it. Nothing is collected, which is what the peak memory figure is meant to show.
    EachStoredRecord(store, meter, ArchiveKind::Hourly, period->from, period->to, Provisional::Include,
                     [&](const HistoryRecord& r) {
                       const std::string label = HistoryLabel(r.stamp, ArchiveKind::Hourly);
                       for (; !walk.Done() && walk.Label() < label; walk.Next()) writer.Slot({walk.Label(), std::nullopt});
                       if (!walk.Done() && walk.Label() == label) writer.Slot({label, r}), walk.Next();
                       return true;
                     });
    // The slots after the last stored record, here most of the 21st century, still have to go out
    // empty.
    for (; !walk.Done(); walk.Next()) writer.Slot({walk.Label(), std::nullopt});
    writer.End();
    std::printf("    history 1901..2100 by the hour: %.1f s, %zu lines, %.0f MB written, peak memory %ld -> %ld MB\n",
                Since(t), lines, bytes / 1e6, before / 1024, PeakKb() / 1024);
  }
  std::printf("%s: summary of July 2025: %.3f s (median of 5; %zu meters, %d with both snapshots); "
              "one meter's July of hourly records: %.1f ms (%zu rows)\n",
              name, Median(summary), rows, complete, Median(history) * 1000, hours);
}

// With the index on jobs (meter_id, kind, id), then without it (each
// meter's last identification and clock found through jobs_by_meter alone).
void Both(const char* name, ReadingStore& store, int meters) {
  // The order cannot be swapped: the index is dropped for good below, and Measure needs it for the
  // whole fleet.
  Measure(name, store, meters);
  PerMeter(name, store, 50);
  QSqlQuery(store.Database()).exec(QStringLiteral("DROP INDEX jobs_by_meter_kind"));
  // Fresh statistics after the drop, so both samples are planned from up-to-date figures.
  QSqlQuery(store.Database()).exec(QStringLiteral("ANALYZE"));
  // Without it a meter's last clock on PostgreSQL scans all jobs backwards:
  // only a sample, it would take minutes for the fleet.
  PerMeter((std::string(name) + " without jobs (meter_id, kind, id)").c_str(), store, 50);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt loads its SQL drivers as plugins and needs the application object before the first
  // connection is opened.
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a file
  int meters = 2000, days = 365;
  bool sqliteOnly = false, postgresOnly = false;
  for (int i = 1; i < argc; ++i) {
    // Text that is not a number reads as 0 and is raised to 1, because the measurements take the
    // first stored meter and divide by the count.
    if (!std::strcmp(argv[i], "--meters") && i + 1 < argc) meters = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--days") && i + 1 < argc) days = std::clamp(std::atoi(argv[++i]), 245, 365);
    else if (!std::strcmp(argv[i], "--sqlite-only")) sqliteOnly = true;
    else if (!std::strcmp(argv[i], "--postgres-only")) postgresOnly = true;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("talvik_bench_year_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The cast comes before the multiplication so the product is a long: 300,000 meters would give
  // 2,628,000,000 hourly records, too many for an int.
  std::printf("A year of a fleet: %d meters x %d days = %ld hourly records, %ld jobs\n", meters, days,
              static_cast<long>(meters) * days * 24, static_cast<long>(meters) * days * 3);
  if (!postgresOnly) {
    StoreLocation sqlite;
    sqlite.file = dir / "talvik.sqlite";
    ReadingStore store(sqlite);
    if (const QString why = store.Open(); !why.isEmpty()) std::printf("SQLite: %s\n", why.toUtf8().constData());
    else if (Build(store, false, meters, days)) Both("SQLite", store, meters);
  }
  if (!sqliteOnly) {
    // Declared before the store so that it is destroyed after it, and the connection closes while
    // the cluster still exists.
    testing::PgCluster pg;
    if (!pg.Available()) {
      std::printf("PostgreSQL skipped: %s\n", pg.Why().c_str());
    } else {
      ReadingStore store(pg.NewDatabase());
      if (const QString why = store.Open(); !why.isEmpty()) std::printf("PostgreSQL: %s\n", why.toUtf8().constData());
      else if (Build(store, true, meters, days)) Both("PostgreSQL", store, meters);
    }
  }
  // With an error code remove_all does not throw, so a leftover directory does not end a finished
  // run with an exception.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
