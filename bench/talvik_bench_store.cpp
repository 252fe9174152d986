// The store's figures: a year of hourly records of 100 meters (876,000
// records, one transaction per meter and day as the hourly jobs write them)
// into SQLite and into a throw-away PostgreSQL cluster (fsync on); records
// per second and size per meter-year; then one meter's month of hourly
// records and its year of daily records read back, in milliseconds.
#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "pg_cluster.h"
#include "reading_store.h"
#include "store_queries.h"

namespace {

using namespace talvik;
using Clock = std::chrono::steady_clock;

constexpr int kMeters = 100;
constexpr int kDays = 365;

// Builds one job of 25 records: 24 hourly ones for hours 0 to 23, then one daily record. Run hands
// the whole set to a single Write call.
JobReadings MeterDay(int meter, const QDate& d) {
  JobReadings r;
  r.job = StoredJob::Hourly;
  r.serial = std::to_string(40000 + meter);
  r.serialOk = true;
  r.line = "GSM +7900000" + std::to_string(1000 + meter);
  r.node = "Узел " + std::to_string(meter);
  r.started = r.ended = r.picked = PcDateTime{d.year(), d.month(), d.day(), 3, 0, 0};
  for (int h = 0; h < 24; ++h) {
    StoredRecord rec;
    rec.stamp = {d.year(), d.month(), d.day(), h};
    // Values differ by meter, hour and item, so rows are not copies of each other: meter 2, hour
    // 3, item 1 gives 2 + 0.75 + 1 = 3.75.
    for (int i = 0; i < ArchiveRecord::kItemCount; ++i) rec.record.items[static_cast<std::size_t>(i)] = meter + h * 0.25 + i;
    rec.record.ok.fill(true);
    rec.record.word = h == 3 ? 4u : 0u;
    rec.record.wordOk = true;
    r.records.push_back(rec);
  }
  StoredRecord day;
  day.kind = ArchiveKind::Daily;
  // The day record carries hour 23, so a daily query has to end at hour 23 to take in its last
  // day.
  day.stamp = {d.year(), d.month(), d.day(), 23};
  day.record.ok.fill(true);
  day.withWord = false;
  r.records.push_back(day);
  return r;
}

// Takes a copy, so sorting leaves the caller's samples in order. The input must not be empty; with
// 21 samples the result is element 10 of the sorted list, and an even count would give the upper
// of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Fills one store, measures its size, then times the reads. A non-empty sizeOf is the SQLite file
// to measure; an empty one makes the server report the database size instead.
void Run(const char* name, const StoreLocation& where, const std::filesystem::path& sizeOf) {
  ReadingStore store(where);
  const QString open = store.Open();
  if (!open.isEmpty()) {
    std::printf("%-10s cannot open: %s\n", name, open.toUtf8().constData());
    return;
  }
  const auto t0 = Clock::now();
  long records = 0;
  for (int d = 0; d < kDays; ++d) {
    const QDate day = QDate(2025, 1, 1).addDays(d);
    for (int m = 0; m < kMeters; ++m) {
      // Building the records falls inside the timed span too, so the ingest figure covers MeterDay
      // as well as Write.
      const QString why = store.Write(MeterDay(m, day));
      if (!why.isEmpty()) {
        std::printf("%-10s write failed: %s\n", name, why.toUtf8().constData());
        return;
      }
      // Counts the hourly records only, though each write also stores a day record: 365 x 100 x 24
      // = 876,000.
      records += 24;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  double bytes = 0;
  if (!sizeOf.empty()) {
    // Moves the write-ahead log into the main file first; pages still in the log would be missing
    // from the file size read below.
    QSqlQuery(store.Database()).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    std::error_code ec;
    bytes = static_cast<double>(std::filesystem::file_size(sizeOf, ec));
  } else {
    QSqlQuery q(store.Database());
    if (q.exec(QStringLiteral("SELECT pg_database_size(current_database())")) && q.next())
      bytes = q.value(0).toDouble();
  }
  std::vector<double> month, year;
  std::size_t monthRows = 0, yearRows = 0;
  for (int i = 0; i < 21; ++i) {
    // Each of the 21 passes asks for a different meter, serials 40000 to 40020, so no pass repeats
    // an earlier query.
    const std::string serial = std::to_string(40000 + i % kMeters);
    auto a = Clock::now();
    const auto h = StoredRecords(store, serial, ArchiveKind::Hourly, {2025, 7, 1, 0}, {2025, 7, 31, 23});
    month.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    a = Clock::now();
    const auto y = StoredRecords(store, serial, ArchiveKind::Daily, {2025, 1, 1, 0}, {2025, 12, 31, 23});
    year.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    monthRows = h.rows.size();
    yearRows = y.rows.size();
  }
  std::printf("%-10s %9ld %9.1f %11.0f %14.2f %9.2f (%zu) %9.2f (%zu)\n", name, records, seconds, records / seconds,
              bytes / kMeters / 1e6, Median(month), monthRows, Median(year), yearRows);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("talvik_bench_store_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("Store: %d meters x %d days of hourly records (and the day record), one transaction per meter-day\n",
              kMeters, kDays);
  std::printf("%-10s %9s %9s %11s %14s %14s %14s\n", "store", "records", "ingest s", "records/s", "MB/meter-year",
              "month ms", "year ms");
  StoreLocation sqlite;
  sqlite.file = dir / "talvik.sqlite";
  Run("SQLite", sqlite, sqlite.file);
  {
    testing::PgCluster pg(true);  // fsync on: a server's own figures
    if (pg.Available()) Run("PostgreSQL", pg.NewDatabase(), {});
    else std::printf("PostgreSQL skipped: %s\n", pg.Why().c_str());
  }
  std::printf("month: one meter's July of hourly records; year: its 2025 of daily records; median of 21 queries\n");
  std::error_code ec;
  // The error_code overload keeps a failed clean-up from throwing. Run's store is local and
  // already closed by now.
  fs::remove_all(dir, ec);
  return 0;
}
