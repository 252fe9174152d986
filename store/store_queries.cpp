/*
 * Reads the stored archive records, integrator snapshots, meter clocks, identification values and
 * format changes back out of the SQLite or PostgreSQL store. A query here opens the store
 * read-only, binds its values in the order of the question marks in its text, and returns rows
 * with an error text that is empty on success. Queries for one meter pick it through MeterIs and
 * MeterValue; those for a whole fleet mostly run through ByMeter, which files rows under the
 * meter's id. RecordAt, SnapshotAt and ClockAt find columns by position, so a SELECT list and its
 * reader must change together. Times are compared in SQL as fixed-width text, where text order is
 * time order.
 */
#include "store_queries.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <limits>

#include "format_changes.h"
#include "meter_clock.h"
#include "store_error_text.h"

namespace talvik {

namespace {

// A time the store wrote ("YYYY-MM-DD hh:mm:ss", plain ASCII) without the
// detour through a UTF-8 byte array; any other text as UTF-8.
std::string TextOf(const QVariant& v) {
  // A NULL column gives an empty text, which is how failedAt says that no read failed.
  const QString text = v.toString();
  std::string out(static_cast<std::size_t>(text.size()), '\0');
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // The first character outside ASCII drops the half-filled buffer and converts the whole text
    // again, because the narrowing cast below would lose its upper bits.
    if (c >= 0x80) return text.toStdString();
    out[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return out;
}

double NumberOf(const QVariant& v) { return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble(); }

// The number of `count` characters from `at` (0 when they are not all
// digits or run past the end, as a failed toInt gives): a fleet's month is
// some 100,000 stamps, read without a copy of each part.
int DigitsAt(QStringView text, qsizetype at, qsizetype count) {
  // Checked before the loop, so that a short text is never indexed past its end: the hour asked of
  // "2024-03-05" needs 11 + 2 = 13 characters, there are 10, and the result is 0.
  if (at + count > text.size()) return 0;
  int n = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return 0;
    // "2024" builds up as 2, 20, 202, 2024.
    n = n * 10 + (c - u'0');
  }
  return n;
}

// Reads by fixed position without looking at the separators: "2024-03-05 07" gives 2024, 3, 5 and
// hour 7. A text shorter than 13 characters has no full hour and gets 23, the last hour of its
// day, so a day's stamp "2024-03-05" becomes 2024, 3, 5, 23.
RecordStamp ParseStamp(QStringView text) {
  RecordStamp s;
  s.year = DigitsAt(text, 0, 4);
  s.month = DigitsAt(text, 5, 2);
  s.day = DigitsAt(text, 8, 2);
  s.hour = text.size() >= 13 ? DigitsAt(text, 11, 2) : 23;
  return s;
}

// "YYYY-MM-DD hh:mm:ss" as the store writes the PC's and the meter's time.
PcDateTime ParseTime(QStringView text) {
  // Parts that are missing or not numeric become 0, so a date without a time reads as midnight and
  // an empty text as all zeros.
  return PcDateTime{DigitsAt(text, 0, 4),  DigitsAt(text, 5, 2),  DigitsAt(text, 8, 2),
                    DigitsAt(text, 11, 2), DigitsAt(text, 14, 2), DigitsAt(text, 17, 2)};
}

// The meter's condition in a query on a table aliased `alias`: by its id, or
// by serial alone the first meter stored with it.
QString MeterIs(const StoredMeter& meter, const char* alias) {
  // Either form holds exactly one question mark, so callers bind MeterValue once whichever is
  // used. For a serial that is not stored, MIN gives NULL, the comparison matches nothing, and the
  // query ends with no rows and no error.
  if (meter.id > 0) return QStringLiteral("%1.meter_id = ?").arg(QLatin1String(alias));
  return QStringLiteral("%1.meter_id = (SELECT MIN(id) FROM meters WHERE serial = ?)").arg(QLatin1String(alias));
}
QVariant MeterValue(const StoredMeter& meter) {
  // Must branch on the same test as MeterIs, or an id would be compared with a serial.
  return meter.id > 0 ? QVariant(static_cast<qlonglong>(meter.id)) : QVariant(QString::fromStdString(meter.serial));
}
// The id 0 is what makes MeterIs and MeterValue go by the serial.
StoredMeter BySerial(const std::string& serial) { return StoredMeter{serial, {}, 0}; }

QString Error(const QSqlQuery& q, ReadingStore& store) { return StoreErrorText(q.lastError(), store.Location().driver); }

// A null `serial` asks for every meter. The sort by serial first puts meters that share one next
// to each other, and SerialClashes depends on that.
StoreRows<StoredMeter> Meters(ReadingStore& store, const std::string* serial) {
  StoreRows<StoredMeter> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT serial, node_name, id FROM meters %1 ORDER BY serial, node_name, id")
                .arg(serial ? QStringLiteral("WHERE serial = ?") : QString()));
  // Bound only when the WHERE clause, and with it the question mark, is in the text.
  if (serial) q.addBindValue(QString::fromStdString(*serial));
  if (!q.exec()) {
    out.error = Error(q, store);
    return out;
  }
  while (q.next())
    out.rows.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                        q.value(2).toLongLong()});
  return out;
}

// The columns of a record from `at` on: stamp, items, ok marks, word,
// word_ok, read_at, failed, failed_at, provisional.
HistoryRecord RecordAt(const QSqlQuery& q, int at, ArchiveKind kind) {
  // With n items, the stamp is at `at`, the values at at + 1 to at + n, and their ok marks at at +
  // n + 1 to at + 2n, the order ItemColumns writes them in.
  constexpr int n = ArchiveRecord::kItemCount;
  HistoryRecord h;
  h.kind = kind;
  h.stamp = ParseStamp(q.value(at).toString());
  for (int i = 0; i < n; ++i) {
    h.record.items[static_cast<std::size_t>(i)] = NumberOf(q.value(at + 1 + i));
    // A NULL mark reads as 0, so an item without a mark counts as not ok.
    h.record.ok[static_cast<std::size_t>(i)] = q.value(at + 1 + n + i).toInt() == 1;
  }
  // The first column after the stamp, the values and the marks: were n 10 and at 0, the word would
  // be in column 21 and word_ok in column 22.
  const int c = at + 1 + 2 * n;
  // Whether the word was read at all is told by word_ok being NULL or not: 0 means read but not
  // ok, NULL means not read.
  h.wordRead = !q.value(c + 1).isNull();
  // Taken through 64 bits, since a word with its top bit set, such as 2147483648, does not fit a
  // signed 32-bit int.
  h.record.word = static_cast<std::uint32_t>(q.value(c).toLongLong());
  h.record.wordOk = q.value(c + 1).toInt() == 1;
  h.readAt = TextOf(q.value(c + 2));
  h.record.failedExchanges = q.value(c + 3).toInt();
  h.failedAt = TextOf(q.value(c + 4));
  h.provisional = q.value(c + 5).toInt() != 0;
  return h;
}

// day, items, ok marks, read_at, failed, failed_at, provisional.
HistorySnapshot SnapshotAt(const QSqlQuery& q, int at) {
  // The same layout as in RecordAt but without the word and its mark, so read_at follows the ok
  // marks directly, at at + 1 + 2n.
  constexpr int n = IntegratorSnapshot::kItemCount;
  HistorySnapshot h;
  h.day = ParseStamp(q.value(at).toString());
  for (int i = 0; i < n; ++i) {
    h.snapshot.items[static_cast<std::size_t>(i)] = NumberOf(q.value(at + 1 + i));
    h.snapshot.ok[static_cast<std::size_t>(i)] = q.value(at + 1 + n + i).toInt() == 1;
  }
  h.readAt = q.value(at + 1 + 2 * n).toString().toStdString();
  h.snapshot.failedExchanges = q.value(at + 2 + 2 * n).toInt();
  h.failedAt = q.value(at + 3 + 2 * n).toString().toStdString();
  h.provisional = q.value(at + 4 + 2 * n).toInt() != 0;
  return h;
}

// meter_clock, pc_time, ok: the meter's clock as the store wrote it (MeterClockText), back into its stamp.
StoredClock ClockAt(const QSqlQuery& q, int at) {
  // The PC's time stands between the meter's clock and the ok mark, so the mark is two columns on
  // from `at`.
  return StoredClock{MeterClockAt(ParseTime(q.value(at).toString()), q.value(at + 2).toInt() == 1),
                     ParseTime(q.value(at + 1).toString())};
}

// For 2 items this gives "v0, v1, ok0, ok1". The names carry no table alias, so in a query that
// joins tables only one of them may have columns of these names.
QString ItemColumns(int items) {
  QStringList c;
  for (int i = 0; i < items; ++i) c << QStringLiteral("v%1").arg(i);
  for (int i = 0; i < items; ++i) c << QStringLiteral("ok%1").arg(i);
  return c.join(QStringLiteral(", "));
}

}  // namespace

StoreRows<StoredMeter> StoredMeters(ReadingStore& store) { return Meters(store, nullptr); }

StoreRows<StoredMeter> MetersOfSerial(ReadingStore& store, const std::string& serial) { return Meters(store, &serial); }

// Relies on the order by serial that Meters gives. When the read fails there are no rows, the loop
// does not run, and only the error is passed on.
StoreRows<SerialClash> SerialClashes(ReadingStore& store) {
  StoreRows<SerialClash> out;
  const StoreRows<StoredMeter> meters = StoredMeters(store);
  out.error = meters.error;
  for (std::size_t i = 0; i < meters.rows.size();) {
    // j runs from i to the first meter with another serial. For the serials 7, 7, 9 the first
    // group ends at j = 2 with two nodes and is kept; the second ends at j = 3 with one node and
    // is dropped.
    std::size_t j = i;
    SerialClash c{meters.rows[i].serial, {}};
    for (; j < meters.rows.size() && meters.rows[j].serial == c.serial; ++j) c.nodes.push_back(meters.rows[j].node);
    if (c.nodes.size() > 1) out.rows.push_back(std::move(c));
    i = j;
  }
  return out;
}

// Returns an empty text both when the period was read to its end and when `row` stopped it, so a
// caller that needs to know the difference has to remember what its callback returned.
QString EachStoredRecord(ReadingStore& store, const StoredMeter& meter, ArchiveKind kind, const RecordStamp& from,
                         const RecordStamp& to, Provisional provisional,
                         const std::function<bool(const HistoryRecord&)>& row) {
  const QString opened = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!opened.isEmpty()) return opened;
  QSqlQuery q(store.Database());
  // Spares the driver from caching rows already passed, which keeps memory flat over a long
  // period. The rows can then only be walked forward, once.
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT r.stamp, %1, r.word, r.word_ok, r.read_at, r.failed, r.failed_at, r.provisional "
                           "FROM archive_records r WHERE %2 AND r.kind = ? AND r.stamp >= ? AND r.stamp <= ? %3 "
                           "ORDER BY r.stamp")
                .arg(ItemColumns(ArchiveRecord::kItemCount), MeterIs(meter, "r"),
                     provisional == Provisional::Leave ? QStringLiteral("AND r.provisional = 0") : QString()));
  // The order follows the text: the meter's condition, the kind, then both ends of the period,
  // which are included.
  q.addBindValue(MeterValue(meter));
  q.addBindValue(QString::fromLatin1(StoredKindName(kind)));
  q.addBindValue(QString::fromStdString(from.Text()));
  q.addBindValue(QString::fromStdString(to.Text()));
  if (!q.exec()) return Error(q, store);
  while (q.next())
    if (!row(RecordAt(q, 0, kind))) break;
  return {};
}

// Collects what EachStoredRecord hands over; the callback always returns true, so the period is
// not cut short.
StoreRows<HistoryRecord> StoredRecords(ReadingStore& store, const StoredMeter& meter, ArchiveKind kind,
                                       const RecordStamp& from, const RecordStamp& to, Provisional provisional) {
  StoreRows<HistoryRecord> out;
  out.error = EachStoredRecord(store, meter, kind, from, to, provisional, [&](const HistoryRecord& h) {
    out.rows.push_back(h);
    return true;
  });
  return out;
}

StoreRows<HistoryRecord> StoredRecords(ReadingStore& store, const std::string& serial, ArchiveKind kind,
                                       const RecordStamp& from, const RecordStamp& to, Provisional provisional) {
  return StoredRecords(store, BySerial(serial), kind, from, to, provisional);
}

// Goes the way of EachStoredRecord, but by day: the bounds are bound as day texts to match the day
// column, and both days are included.
StoreRows<HistorySnapshot> StoredSnapshots(ReadingStore& store, const StoredMeter& meter, const RecordStamp& from,
                                           const RecordStamp& to, Provisional provisional) {
  StoreRows<HistorySnapshot> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT s.day, %1, s.read_at, s.failed, s.failed_at, s.provisional "
                           "FROM integrator_snapshots s WHERE %2 AND s.day >= ? AND s.day <= ? %3 ORDER BY s.day")
                .arg(ItemColumns(IntegratorSnapshot::kItemCount), MeterIs(meter, "s"),
                     provisional == Provisional::Leave ? QStringLiteral("AND s.provisional = 0") : QString()));
  q.addBindValue(MeterValue(meter));
  q.addBindValue(QString::fromStdString(from.DayText()));
  q.addBindValue(QString::fromStdString(to.DayText()));
  if (!q.exec()) {
    out.error = Error(q, store);
    return out;
  }
  while (q.next()) out.rows.push_back(SnapshotAt(q, 0));
  return out;
}

StoreRows<HistorySnapshot> StoredSnapshots(ReadingStore& store, const std::string& serial, const RecordStamp& from,
                                           const RecordStamp& to, Provisional provisional) {
  return StoredSnapshots(store, BySerial(serial), from, to, provisional);
}

// The join comes before the LIMIT, so the row is that of the newest 'current' job that has a clock
// stored, and a job without one is passed over.
StoreRows<StoredClock> LastMeterClock(ReadingStore& store, const StoredMeter& meter) {
  StoreRows<StoredClock> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  // Only the current-values job reads the clock: its last job through
  // jobs (meter_id, kind, id), never a walk over all of the meter's jobs.
  q.prepare(QStringLiteral("SELECT c.meter_clock, c.pc_time, c.ok FROM jobs j JOIN meter_clocks c ON c.job_id = j.id "
                           "WHERE %1 AND j.kind = 'current' ORDER BY j.id DESC LIMIT 1")
                .arg(MeterIs(meter, "j")));
  q.addBindValue(MeterValue(meter));
  if (!q.exec()) {
    out.error = Error(q, store);
    return out;
  }
  // A meter without a stored clock leaves the rows empty and the error empty too.
  if (q.next()) out.rows.push_back(ClockAt(q, 0));
  return out;
}

StoreRows<StoredClock> LastMeterClock(ReadingStore& store, const std::string& serial) {
  return LastMeterClock(store, BySerial(serial));
}

// The newest identification job is chosen first and its values read after, so values of two jobs
// never mix. Without such a job MAX gives NULL and no row matches. The rows are labelled
// ValueBank::Parameter to go with the bank = 0 in the text; the two must change together.
StoreRows<StoredValue> LastIdentification(ReadingStore& store, const StoredMeter& meter) {
  StoreRows<StoredValue> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT v.idx, v.value, v.ok FROM job_values v WHERE v.bank = 0 AND v.job_id = "
                           "(SELECT MAX(j.id) FROM jobs j WHERE %1 AND j.kind = 'identification') ORDER BY v.idx")
                .arg(MeterIs(meter, "j")));
  q.addBindValue(MeterValue(meter));
  if (!q.exec()) {
    out.error = Error(q, store);
    return out;
  }
  while (q.next())
    out.rows.push_back({ValueBank::Parameter, q.value(0).toInt(), NumberOf(q.value(1)), q.value(2).toInt() == 1});
  return out;
}

StoreRows<StoredValue> LastIdentification(ReadingStore& store, const std::string& serial) {
  return LastIdentification(store, BySerial(serial));
}

namespace {

// Runs `sql` (its first column the meter's id) and files each row by meter.
template <class T, class Read>
RowsByMeter<T> ByMeter(ReadingStore& store, const QString& sql, const QVariantList& binds, Read read) {
  // `sql` must have the meter's id in column 0, so a `read` callback starts at column 1. Rows keep
  // the order of the query within each meter's list, and a meter without rows gets no entry.
  RowsByMeter<T> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(sql);
  // `binds` has to be in the order of the question marks in `sql`.
  for (const QVariant& b : binds) q.addBindValue(b);
  if (!q.exec()) {
    out.error = Error(q, store);
    return out;
  }
  // The rows come meter by meter: each meter's list looked up once.
  std::vector<T>* rows = nullptr;
  qlonglong meter = 0;
  while (q.next()) {
    const qlonglong id = q.value(0).toLongLong();
    // The null check catches the first row whatever its id. The pointer stays good while other
    // meters are added, because std::map does not move its elements. Rows out of meter order would
    // still be filed rightly, with more lookups.
    if (rows == nullptr || id != meter) rows = &out.rows[id], meter = id;
    rows->push_back(read(q));
  }
  return out;
}

// Each meter's last job of a kind, found through jobs (meter_id, kind, id).
QString LastJobOfEveryMeter(const char* kind) {
  // Gives a table named x with the columns meter_id and job. A meter without a job of this kind
  // has a NULL job, so the callers' join on x.job drops it. `kind` goes into the text itself and
  // is not bound, so it must be a plain constant.
  return QStringLiteral("(SELECT m.id AS meter_id, (SELECT MAX(j.id) FROM jobs j WHERE j.meter_id = m.id AND "
                        "j.kind = '%1') AS job FROM meters m) x")
      .arg(QLatin1String(kind));
}

}  // namespace

// The same columns as in EachStoredRecord, moved one on by the meter's id in front, hence RecordAt
// from column 1.
RowsByMeter<HistoryRecord> StoredRecordsOfEveryMeter(ReadingStore& store, ArchiveKind kind, const RecordStamp& from,
                                                     const RecordStamp& to, Provisional provisional) {
  // Meter by meter through the key (meter_id, kind, stamp).
  return ByMeter<HistoryRecord>(
      store,
      QStringLiteral("SELECT m.id, r.stamp, %1, r.word, r.word_ok, r.read_at, r.failed, r.failed_at, r.provisional "
                     "FROM meters m JOIN archive_records r ON r.meter_id = m.id AND r.kind = ? AND r.stamp >= ? AND "
                     "r.stamp <= ? %2 ORDER BY m.id, r.stamp")
          .arg(ItemColumns(ArchiveRecord::kItemCount),
               provisional == Provisional::Leave ? QStringLiteral("AND r.provisional = 0") : QString()),
      {QString::fromLatin1(StoredKindName(kind)), QString::fromStdString(from.Text()), QString::fromStdString(to.Text())},
      [kind](const QSqlQuery& q) { return RecordAt(q, 1, kind); });
}

RowsByMeter<HistorySnapshot> StoredSnapshotsOfEveryMeter(ReadingStore& store, const std::vector<RecordStamp>& days,
                                                         Provisional provisional) {
  QStringList marks;
  QVariantList binds;
  for (const RecordStamp& d : days) {
    // One question mark for each day, with its bind added in the same pass so that the two lists
    // stay equally long: three days give "?, ?, ?".
    marks << QStringLiteral("?");
    binds << QString::fromStdString(d.DayText());
  }
  // PostgreSQL takes an empty IN list for a syntax error. No days means no rows, so this returns
  // without opening the store and with no error.
  if (days.empty()) return {};
  return ByMeter<HistorySnapshot>(
      store,
      QStringLiteral("SELECT m.id, s.day, %1, s.read_at, s.failed, s.failed_at, s.provisional FROM meters m JOIN "
                     "integrator_snapshots s ON s.meter_id = m.id AND s.day IN (%2) %3 ORDER BY m.id, s.day")
          .arg(ItemColumns(IntegratorSnapshot::kItemCount), marks.join(QStringLiteral(", ")),
               provisional == Provisional::Leave ? QStringLiteral("AND s.provisional = 0") : QString()),
      binds, [](const QSqlQuery& q) { return SnapshotAt(q, 1); });
}

RowsByMeter<HistoryRecord> DailyCountersOfEveryMeter(ReadingStore& store, const RecordStamp& from,
                                                     const RecordStamp& to, const MeterIds& ids) {
  // A fleet's month is some 60,000 records: only the columns the summary
  // reads, the ok marks as one number.
  constexpr int counters = IntegratorSnapshot::kItemCount, n = ArchiveRecord::kItemCount;
  QStringList values, marks;
  for (int i = 0; i < counters; ++i) values << QStringLiteral("r.v%1").arg(i);
  // Mark i is weighted with 2 to the power i: marks 1, 0, 1 sum to 1 + 0 + 4 = 5, which the row
  // reader takes apart bit by bit. This needs marks of 0 or 1 and, since 1 << i is an int, at most
  // 31 items. One NULL mark makes the whole sum NULL, which reads as 0: no item ok.
  for (int i = 0; i < n; ++i) marks << QStringLiteral("r.ok%1 * %2").arg(i).arg(1 << i);
  return ByMeter<HistoryRecord>(
      store,
      QStringLiteral("SELECT m.id, r.stamp, %1, %2, r.word, r.word_ok, r.read_at FROM meters m JOIN archive_records r "
                     "ON r.meter_id = m.id AND r.kind = ? AND r.stamp >= ? AND r.stamp <= ? AND r.provisional = 0 "
                     "WHERE m.id >= ? AND m.id <= ? ORDER BY m.id, r.stamp")
          .arg(values.join(QStringLiteral(", ")), marks.join(QStringLiteral(" + "))),
      {QString::fromLatin1(StoredKindName(ArchiveKind::Daily)), QString::fromStdString(from.Text()),
       QString::fromStdString(to.Text()), static_cast<qlonglong>(ids.first), static_cast<qlonglong>(ids.last)},
      [](const QSqlQuery& q) {
        HistoryRecord h;
        h.kind = ArchiveKind::Daily;
        h.stamp = ParseStamp(q.value(1).toString());
        // The items from `counters` on are not selected, so they must not be left looking like
        // values; NaN marks them as absent although their ok marks are still filled in.
        h.record.items.fill(std::numeric_limits<double>::quiet_NaN());
        for (int i = 0; i < counters; ++i) h.record.items[static_cast<std::size_t>(i)] = NumberOf(q.value(2 + i));
        // The meter's id is column 0, the stamp column 1 and the counters start at 2, which puts
        // the packed marks at 2 + counters and the word right after them.
        const qlonglong ok = q.value(2 + counters).toLongLong();
        // For the sum 5, shifting by 0, 1 and 2 gives the lowest bits 1, 0 and 1, the marks it was
        // made of.
        for (int i = 0; i < n; ++i) h.record.ok[static_cast<std::size_t>(i)] = (ok >> i & 1) != 0;
        const int c = 3 + counters;
        h.wordRead = !q.value(c + 1).isNull();
        h.record.word = static_cast<std::uint32_t>(q.value(c).toLongLong());
        h.record.wordOk = q.value(c + 1).toInt() == 1;
        h.readAt = TextOf(q.value(c + 2));
        // The failure fields are not selected and keep their defaults, so an empty failedAt here
        // does not say that no read failed.
        return h;
      });
}

namespace {

RowsByMeter<CompleteSnapshotRead> CompleteSnapshotReads(ReadingStore& store, const RecordStamp& from,
                                                        const RecordStamp& to, bool latest) {
  // Every item's mark has to be 1. A NULL mark fails the comparison as a 0 does, so one missing
  // item leaves the whole snapshot out.
  QStringList ok;
  for (int i = 0; i < IntegratorSnapshot::kItemCount; ++i) ok << QStringLiteral("s.ok%1 = 1").arg(i);
  // Meter by meter through the key (meter_id, day).
  const QString rows = QStringLiteral(
                           "FROM meters m JOIN integrator_snapshots s ON s.meter_id = m.id AND s.day >= ? AND "
                           "s.day <= ? AND s.provisional = 0 AND %1")
                           .arg(ok.join(QStringLiteral(" AND ")));
  // Both forms give the same three columns, so one reader serves them. With `latest` the rows of a
  // meter are folded into one, and MAX(read_at) need not belong to the last day; the day is
  // therefore selected as NULL.
  return ByMeter<CompleteSnapshotRead>(
      store,
      latest ? QStringLiteral("SELECT m.id, NULL, MAX(s.read_at) %1 GROUP BY m.id").arg(rows)
             : QStringLiteral("SELECT m.id, s.day, s.read_at %1 ORDER BY m.id, s.day").arg(rows),
      {QString::fromStdString(from.DayText()), QString::fromStdString(to.DayText())}, [](const QSqlQuery& q) {
        // A NULL day has to skip ParseStamp, which would make a stamp of zeros with hour 23 out of
        // the empty text instead of the default stamp.
        return CompleteSnapshotRead{q.value(1).isNull() ? RecordStamp{} : ParseStamp(q.value(1).toString()),
                                    q.value(2).toString().toStdString()};
      });
}

}  // namespace

RowsByMeter<CompleteSnapshotRead> CompleteSnapshotReadsOfEveryMeter(ReadingStore& store, const RecordStamp& from,
                                                                   const RecordStamp& to) {
  return CompleteSnapshotReads(store, from, to, false);
}

RowsByMeter<CompleteSnapshotRead> LastCompleteSnapshotReadOfEveryMeter(ReadingStore& store, const RecordStamp& from,
                                                                      const RecordStamp& to) {
  return CompleteSnapshotReads(store, from, to, true);
}

// What LastIdentification gives for one meter by its id, for all in one query. A meter that was
// never identified, or whose last identification stored no bank 0 values, has no entry.
RowsByMeter<StoredValue> LastIdentificationOfEveryMeter(ReadingStore& store) {
  return ByMeter<StoredValue>(
      store,
      QStringLiteral("SELECT x.meter_id, v.idx, v.value, v.ok FROM %1 JOIN job_values v ON v.job_id = x.job "
                     "WHERE v.bank = 0 ORDER BY x.meter_id, v.idx")
          .arg(LastJobOfEveryMeter("identification")),
      {}, [](const QSqlQuery& q) {
        return StoredValue{ValueBank::Parameter, q.value(1).toInt(), NumberOf(q.value(2)), q.value(3).toInt() == 1};
      });
}

// Here the last job is picked before the join with the clocks, so this agrees with LastMeterClock
// only while each 'current' job has a clock row; a last job without one would leave its meter out.
RowsByMeter<StoredClock> LastMeterClockOfEveryMeter(ReadingStore& store) {
  // Only the current-values job reads the clock, and each of them does.
  return ByMeter<StoredClock>(
      store,
      QStringLiteral("SELECT x.meter_id, c.meter_clock, c.pc_time, c.ok FROM %1 JOIN meter_clocks c ON c.job_id = x.job")
          .arg(LastJobOfEveryMeter("current")),
      {}, [](const QSqlQuery& q) { return ClockAt(q, 1); });
}

}  // namespace talvik

namespace talvik {

namespace {

// The format changes (with their reads of kFormatReads) of the meters `m`
// holds: those ended in (from, to], and of each meter the latest at or
// before `from` and the first after `to`, each found through
// format_changes (meter_id, ended_at, job_id).
QString IdentificationsSql(const QString& m) {
  // `m` is a table or a bracketed SELECT with an id column, and it is put in three times, so its
  // binds are needed three times. For changes ended on 1, 10 and 20 March and 5 and 9 April, with
  // `from` 5 March and `to` 31 March, the first SELECT finds 10 and 20 March, the second 1 March,
  // the third 5 April; 9 April stays out. Where nothing lies before or after, the inner SELECT
  // gives a NULL, which matches no job.
  return QStringLiteral(
             "SELECT f.meter_id, f.job_id, f.ended_at, v.idx, v.value, v.ok FROM format_changes f "
             "JOIN job_values v ON v.job_id = f.job_id AND v.bank = 0 AND v.idx IN %1 WHERE f.job_id IN ("
             "SELECT f1.job_id FROM %2 m JOIN format_changes f1 ON f1.meter_id = m.id "
             "AND f1.ended_at > ? AND f1.ended_at <= ? "
             "UNION SELECT (SELECT f2.job_id FROM format_changes f2 WHERE f2.meter_id = m.id AND f2.ended_at <= ? "
             "ORDER BY f2.ended_at DESC, f2.job_id DESC LIMIT 1) FROM %2 m "
             "UNION SELECT (SELECT f2.job_id FROM format_changes f2 WHERE f2.meter_id = m.id AND f2.ended_at > ? "
             "ORDER BY f2.ended_at, f2.job_id LIMIT 1) FROM %2 m) "
             "ORDER BY f.meter_id, f.ended_at, f.job_id, v.idx")
      .arg(FormatReadsList(), m);
}

// Fills `rows` by meter id with one record for each job, made from the several rows, one for each
// value, that the query gives for it.
QString Identifications(ReadingStore& store, const QString& meters, const QVariantList& meterBinds,
                        const std::string& from, const std::string& to,
                        std::map<std::int64_t, std::vector<IdentificationRecord>>& rows) {
  if (const QString opened = store.Open(ReadingStore::OpenMode::ReadOnly); !opened.isEmpty()) return opened;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(IdentificationsSql(meters));
  const QVariant f = QString::fromStdString(from), t = QString::fromStdString(to);
  // In the order of the text: the meters, from, to; from, the meters; to, the meters.
  const auto bindMeters = [&] {
    for (const QVariant& m : meterBinds) q.addBindValue(m);
  };
  bindMeters();
  q.addBindValue(f);
  q.addBindValue(t);
  q.addBindValue(f);
  bindMeters();
  q.addBindValue(t);
  bindMeters();
  if (!q.exec()) return Error(q, store);
  // Starts at a number no stored job is expected to have, so the first row opens a record.
  qlonglong job = -1;
  std::vector<IdentificationRecord>* meter = nullptr;
  while (q.next()) {
    // A new job opens a new record, and the rows after it add their values to that one. This works
    // only because the query keeps the rows of a job together; in another order one job would be
    // split into several records.
    if (q.value(1).toLongLong() != job) {
      job = q.value(1).toLongLong();
      meter = &rows[q.value(0).toLongLong()];
      meter->push_back({q.value(2).toString().toStdString(), {}});
    }
    meter->back().parameters.push_back({q.value(3).toInt(), NumberOf(q.value(4)), q.value(5).toInt() == 1});
  }
  return {};
}

}  // namespace

StoreRows<IdentificationRecord> StoredIdentifications(ReadingStore& store, const StoredMeter& meter,
                                                    const std::string& from, const std::string& to) {
  StoreRows<IdentificationRecord> out;
  // The MIN form needs its "AS id", since the query reads the column as m.id. An unknown serial
  // gives one row with a NULL id, which joins to nothing.
  const QString one = meter.id > 0 ? QStringLiteral("(SELECT id FROM meters WHERE id = ?)")
                                   : QStringLiteral("(SELECT MIN(id) AS id FROM meters WHERE serial = ?)");
  std::map<std::int64_t, std::vector<IdentificationRecord>> rows;
  out.error = Identifications(store, one, {MeterValue(meter)}, from, to, rows);
  // The query was held to one meter, so the map has one entry or none, and the loop moves that
  // meter's records out or does nothing.
  for (auto& [id, reads] : rows) out.rows = std::move(reads);
  return out;
}

RowsByMeter<IdentificationRecord> StoredIdentificationsOfEveryMeter(ReadingStore& store, const std::string& from,
                                                                    const std::string& to) {
  RowsByMeter<IdentificationRecord> out;
  // The meters table itself stands in for the list, so there is nothing to bind for it.
  out.error = Identifications(store, QStringLiteral("meters"), {}, from, to, out.rows);
  return out;
}

// Takes the meter's id from meter_clocks itself, without the join to jobs. Both ends of the period
// are included, and clocks with equal PC times come in the order of their jobs.
RowsByMeter<StoredClock> MeterClocksOfEveryMeterBetween(ReadingStore& store, const std::string& from,
                                                        const std::string& to) {
  return ByMeter<StoredClock>(
      store,
      QStringLiteral("SELECT c.meter_id, c.meter_clock, c.pc_time, c.ok FROM meter_clocks c "
                     "WHERE c.pc_time >= ? AND c.pc_time <= ? ORDER BY c.meter_id, c.pc_time, c.job_id"),
      {QString::fromStdString(from), QString::fromStdString(to)}, [](const QSqlQuery& q) { return ClockAt(q, 1); });
}

RowsByMeter<std::string> LastCleanJobOfEveryMeter(ReadingStore& store) {
  // Each meter's jobs from the last back through jobs (meter_id, ended_at), to the first without a failure.
  RowsByMeter<std::string> out = ByMeter<std::string>(
      store,
      QStringLiteral("SELECT m.id, (SELECT j.ended_at FROM jobs j WHERE j.meter_id = m.id AND j.failures = 0 "
                     "ORDER BY j.ended_at DESC LIMIT 1) FROM meters m"),
      {}, [](const QSqlQuery& q) { return q.value(1).isNull() ? std::string() : q.value(1).toString().toStdString(); });
  // The query gives a row for every meter, with an empty text where no job ended without a
  // failure; those meters are removed here. Each list has its one element, so front() is there to
  // read. Going on from what erase returns keeps the loop off the erased entry.
  for (auto it = out.rows.begin(); it != out.rows.end();) it = it->second.front().empty() ? out.rows.erase(it) : ++it;
  return out;
}

// The meter is matched through its jobs, and the job's id settles the order of equal PC times.
StoreRows<StoredClock> MeterClocksBetween(ReadingStore& store, const StoredMeter& meter, const std::string& from,
                                          const std::string& to) {
  StoreRows<StoredClock> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT c.meter_clock, c.pc_time, c.ok FROM meter_clocks c JOIN jobs j ON j.id = c.job_id "
                           "WHERE %1 AND c.pc_time >= ? AND c.pc_time <= ? ORDER BY c.pc_time, j.id")
                .arg(MeterIs(meter, "j")));
  q.addBindValue(MeterValue(meter));
  q.addBindValue(QString::fromStdString(from));
  q.addBindValue(QString::fromStdString(to));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  while (q.next()) out.rows.push_back(ClockAt(q, 0));
  return out;
}

// MAX over the text finds the latest end, since these times sort as text.
StoreRows<std::string> LastCleanJob(ReadingStore& store, const StoredMeter& meter) {
  StoreRows<std::string> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT MAX(j.ended_at) FROM jobs j WHERE %1 AND j.failures = 0").arg(MeterIs(meter, "j")));
  q.addBindValue(MeterValue(meter));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  // MAX without a GROUP BY gives one row even when no job matches, so the NULL has to be tested as
  // well; otherwise a meter without a clean job would return an empty time instead of no row.
  if (q.next() && !q.value(0).isNull()) out.rows.push_back(q.value(0).toString().toStdString());
  return out;
}

}  // namespace talvik
