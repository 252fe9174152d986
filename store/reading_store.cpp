/*
 * Keeps job readings in a SQLite or PostgreSQL database through one named Qt connection per
 * ReadingStore. Open connects and brings the schema up to date; Write and WriteFenced then pass
 * readings to WriteOnce, which files a job, its values, clock, records and snapshots under one
 * meter in a single transaction. Write makes its own transaction and repeats it when another
 * writer is in the way, while WriteFenced puts a caller's check and several jobs into one.
 * Repeated reads of the same period are merged inside the database by the statement UpsertSql
 * builds. Functions returning QString give an error text, or empty on success.
 */
#include "reading_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <random>

#include "format_changes.h"
#include "store_error_text.h"
#include "store_schema.h"

namespace talvik {

namespace {

const char kNotStored[] = "в базу не записано: %1";
const char kNotIdentified[] = "прибор не идентифицирован";
const char kOlderStore[] = "база старой версии: запустите задание, чтобы обновить";
// Serves as SQLite's busy wait and PostgreSQL's lock time-out; a PostgreSQL statement may take
// three times as long, 30 s.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kWriteAttempts = 8;

// Shared by every store in the process, and atomic because stores may be made on different
// threads.
std::atomic<int> gConnections{0};

// Qt keeps connections in one process-wide registry by name, and adding a name again replaces the
// earlier connection. The counter keeps two stores on the same thread apart.
QString NewConnectionName() {
  return QStringLiteral("talvik-store-%1-%2")
      .arg(++gConnections)
      .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// A value that is not a number is kept as NULL, which neither database
// takes as a number.
QVariant Number(double v) { return std::isnan(v) ? QVariant(QMetaType::fromType<double>()) : QVariant(v); }

// The other writer holds the database: wait and write the whole job again.
bool WorthRetrying(const QSqlError& e, StoreDriver driver) {
  const QString code = e.nativeErrorCode();
  if (driver == StoreDriver::Postgres)  // serialization failure, deadlock, lock time-out
    return code == QStringLiteral("40001") || code == QStringLiteral("40P01") || code == QStringLiteral("55P03");
  // SQLite's codes: 5 is busy, 6 is locked, and 517 is 5 + 2 * 256, a busy snapshot: the
  // transaction read a state that another writer has since changed, so it has to start again.
  return code == QStringLiteral("5") || code == QStringLiteral("6") || code == QStringLiteral("517") ||
         e.text().contains(QStringLiteral("locked"));
}

// A provisional record (its period not ended when read) is replaced whole
// by any later read of it, and never replaces a final one. Between final
// reads each value comes from the new read unless that failed and the stored
// one is good: ok 1 beats 0; for the word NULL (not read) loses to both. The
// time, job and failure count are those of the read whose values are kept
// whole, and the failure count of a merged record is counted again from the
// ok marks it ends with; failed_at is the last read that failed.
QString UpsertSql(const QString& table, const QString& key, int items, bool word) {
  QStringList columns{QStringLiteral("meter_id")};
  // The key begins with meter_id, which is already in the list, so mid(1) skips it: "meter_id,
  // kind, stamp" adds kind and stamp.
  columns << key.split(QStringLiteral(", ")).mid(1);
  for (int i = 0; i < items; ++i) columns << QStringLiteral("v%1").arg(i);
  for (int i = 0; i < items; ++i) columns << QStringLiteral("ok%1").arg(i);
  if (word) columns << QStringLiteral("word") << QStringLiteral("word_ok");
  // WriteOnce binds by position, so this column order and its order of bind calls must change
  // together.
  columns << QStringLiteral("read_at") << QStringLiteral("failed") << QStringLiteral("failed_at")
          << QStringLiteral("job_id") << QStringLiteral("provisional");
  QStringList marks;
  for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  // With new and stored provisional marks, 0 over 1 and 1 over 1 replace the row, 1 over 0 keeps
  // it (the next condition), and 0 over 0 meets neither and is merged column by column.
  const QString replace =
      QStringLiteral("(excluded.provisional < %1.provisional OR (excluded.provisional = 1 AND %1.provisional = 1))")
          .arg(table);
  const QString keep = QStringLiteral("excluded.provisional > %1.provisional").arg(table);
  QStringList sets;
  const auto pick = [&](const QString& column, const QString& when) {
    // The first true WHEN wins, so `when` matters just for two final reads. The right-hand sides
    // of an upsert see the row as it was before the update, so the order of the SET entries does
    // not affect the comparisons.
    sets << QStringLiteral("%1 = CASE WHEN %2 THEN excluded.%1 WHEN %3 THEN %4.%1 WHEN %5 THEN excluded.%1 ELSE %4.%1 END")
                .arg(column, replace, keep, table, when);
  };
  QStringList stillFailed;
  for (int i = 0; i < items; ++i) {
    // On a tie the new read wins: 1 over 1 takes the newer value and 0 over 1 keeps the good one.
    // Value and mark use the same condition, so they come from the same read.
    const QString when = QStringLiteral("excluded.ok%1 >= %2.ok%1").arg(i).arg(table);
    pick(QStringLiteral("v%1").arg(i), when);
    pick(QStringLiteral("ok%1").arg(i), when);
    // A merged value counts as failed when both reads failed it. If the stored read failed v1 and
    // v2 and the new one v2 and v3, just v2 is left and the sum is 1.
    stillFailed << QStringLiteral("CASE WHEN excluded.ok%1 = 0 AND %2.ok%1 = 0 THEN 1 ELSE 0 END").arg(i).arg(table);
  }
  if (word) {
    // NULL becomes -1, below a failed 0, so a read without the word leaves a stored word alone,
    // even a failed one.
    const QString when = QStringLiteral("COALESCE(excluded.word_ok, -1) >= COALESCE(%1.word_ok, -1)").arg(table);
    pick(QStringLiteral("word"), when);
    pick(QStringLiteral("word_ok"), when);
    // Counts the word as failed when neither read has it good and at least one tried; two NULLs
    // add nothing.
    stillFailed << QStringLiteral("CASE WHEN COALESCE(excluded.word_ok, 0) = 0 AND COALESCE(%1.word_ok, 0) = 0 AND "
                                  "(excluded.word_ok = 0 OR %1.word_ok = 0) THEN 1 ELSE 0 END")
                       .arg(table);
  }
  // The new time and job are taken when the new read is complete or the stored one was not. A new
  // read with 2 failures over a complete record may still bring values, but read_at and job_id
  // stay.
  const QString whole = QStringLiteral("excluded.failed = 0 OR %1.failed > 0").arg(table);
  pick(QStringLiteral("read_at"), whole);
  pick(QStringLiteral("job_id"), whole);
  sets << QStringLiteral("failed = CASE WHEN %1 THEN excluded.failed WHEN %2 THEN %3.failed ELSE %4 END")
              .arg(replace, keep, table, stillFailed.join(QStringLiteral(" + ")));
  // A read without failures brings NULL here, so COALESCE keeps the time of the earlier failure.
  sets << QStringLiteral("failed_at = CASE WHEN %1 THEN %2.failed_at ELSE COALESCE(excluded.failed_at, %2.failed_at) END")
              .arg(keep, table);
  sets << QStringLiteral("provisional = CASE WHEN %1 THEN excluded.provisional ELSE %2.provisional END")
              .arg(replace, table);
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
      .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), key,
           sets.join(QStringLiteral(", ")));
}

}  // namespace

QString NotStoredText(const QString& reason) { return QString::fromUtf8(kNotStored).arg(reason); }

ReadingStore::ReadingStore(StoreLocation location)
    : location_(std::move(location)), connection_(NewConnectionName()) {}

ReadingStore::~ReadingStore() { Close(); }

// Can be called when nothing is open. The inner block destroys the QSqlDatabase handle before
// removeDatabase, because Qt expects no handle to a connection that is being removed; `false`
// keeps the lookup from opening it.
void ReadingStore::Close() {
  if (QSqlDatabase::contains(connection_)) {
    {
      QSqlDatabase db = QSqlDatabase::database(connection_, false);
      db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
  }
  open_ = false;
}

QString ReadingStore::Connect(QSqlDatabase& db, OpenMode mode) {
  const bool pg = location_.driver == StoreDriver::Postgres;
  if (pg) {
    db.setHostName(location_.host);
    db.setPort(location_.port);
    if (!location_.user.isEmpty()) db.setUserName(location_.user);
    db.setDatabaseName(location_.database);
    // No password here: libpq reads ~/.pgpass or $PGPASSWORD itself.
    // The URL's own keys (TLS, time-out, name) after ours; its time-out wins.
    QStringList options{QStringLiteral("keepalives=1"), QStringLiteral("keepalives_idle=10"),
                        QStringLiteral("keepalives_interval=5"), QStringLiteral("keepalives_count=3")};
    // Added only if the URL names no time-out of its own.
    if (!location_.driverOptions.join(QLatin1Char(';')).contains(QStringLiteral("connect_timeout=")))
      options << QStringLiteral("connect_timeout=10");
    options << location_.driverOptions;
    db.setConnectOptions(options.join(QLatin1Char(';')));
  } else {
    db.setDatabaseName(QString::fromStdString(location_.file.string()));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                             .arg(kBusyTimeoutMs)
                             .arg(mode == OpenMode::ReadOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
  }
  if (!db.open()) return StoreErrorText(db.lastError(), location_.driver);
  if (pg) {
    // A job's write never holds the window or a poller for long: a lock
    // another writer keeps, or a server that stops answering, ends it.
    QSqlQuery q(db);
    // PostgreSQL reads these numbers as milliseconds when no unit is given.
    q.exec(QStringLiteral("SET lock_timeout = %1").arg(kBusyTimeoutMs));
    q.exec(QStringLiteral("SET statement_timeout = %1").arg(3 * kBusyTimeoutMs));
  }
  if (!pg && mode == OpenMode::Write) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
        q.value(0).toString().toLower() != QStringLiteral("wal"))
      return q.lastError().text().isEmpty() ? QStringLiteral("журнал WAL не включен")
                                            : StoreErrorText(q.lastError(), location_.driver);
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // SQLite keeps this setting per connection and ignores a change inside a transaction, so it is
    // set here, before any BEGIN.
    q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
  }
  return {};
}

QString ReadingStore::OpenConnection(OpenMode mode) {
  const bool pg = location_.driver == StoreDriver::Postgres;
  const QString driver = pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
  if (!QSqlDatabase::isDriverAvailable(driver))
    return QStringLiteral("нет драйвера %1 (пакет %2)")
        .arg(driver, pg ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite"));
  if (!pg) {
    std::error_code ec;
    const std::filesystem::path folder = location_.file.parent_path();
    // Checked for reading only, since opening for writing may create the file.
    if (mode == OpenMode::ReadOnly && !std::filesystem::exists(location_.file, ec))
      return QStringLiteral("базы показаний нет: %1").arg(location_.Describe());
    // A bare file name has an empty parent path and means the working directory, so it passes.
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
      return QStringLiteral("нет папки %1").arg(QString::fromStdString(folder.string()));
  }
  Close();
  QString why;
  {
    // The handle lives in its own block so that it is gone before the Close below removes a
    // connection that failed.
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection_);
    why = Connect(db, mode);
  }
  if (!why.isEmpty()) {
    Close();
    return QStringLiteral("%1: %2").arg(location_.Describe(), why);
  }
  open_ = true;
  return {};
}

// Returns at once when already open, so `mode` counts only for the call that makes the connection.
// For writing the schema is migrated; for reading it is compared with the version this program
// knows, and a store that is newer or empty is refused and closed.
QString ReadingStore::Open(OpenMode mode) {
  if (open_) return {};
  QString why = OpenConnection(mode);
  if (!why.isEmpty()) return why;
  {
    QSqlDatabase db = Database();
    if (mode == OpenMode::Write) {
      why = MigrateStore(db, location_.driver);
    } else {
      const int version = StoredSchemaVersion(db, &why);
      if (version > kStoreSchemaVersion)
        why = NewerStoreText(version);
      else if (version == 0)
        why = QStringLiteral("база показаний пуста");
      else if (version > 0 && version < kStoreSchemaVersion)
        return BringUpAndReopen();
    }
  }
  if (!why.isEmpty()) {
    Close();
    return QStringLiteral("%1: %2").arg(location_.Describe(), why);
  }
  return {};
}

// A store of an older schema, opened for reading: brought up to date as a
// job would (then opened for reading again), or refused with what to do when
// it cannot be written here.
QString ReadingStore::BringUpAndReopen() {
  Close();
  QString why = OpenConnection(OpenMode::Write);
  if (why.isEmpty()) {
    QSqlDatabase db = Database();
    why = MigrateStore(db, location_.driver);
  }
  Close();
  // Reached with `why` empty only if both the opening and the migration succeeded; otherwise that
  // error is kept and ends up in brackets after the advice.
  if (why.isEmpty()) why = OpenConnection(OpenMode::ReadOnly);
  if (why.isEmpty()) return {};
  Close();
  return QStringLiteral("%1: %2 (%3)").arg(location_.Describe(), QString::fromUtf8(kOlderStore), why);
}

// Passes the caller's schema version to MigrateStore, where Open names none. It connects anew even
// if the store is open, as OpenConnection closes the old connection first.
QString ReadingStore::OpenAtVersion(int version) {
  QString why = OpenConnection(OpenMode::Write);
  if (!why.isEmpty()) return why;
  QSqlDatabase db = Database();
  return MigrateStore(db, location_.driver, version);
}

// Returns empty for a job that is not stored, and an error for one without a known serial.
// Otherwise it opens the store if needed and tries the whole job up to kWriteAttempts times, going
// on only after errors that may pass by themselves.
QString ReadingStore::Write(const JobReadings& r) {
  if (r.job == StoredJob::None) return {};
  if (!r.serialOk) return QString::fromUtf8(kNotIdentified);
  // Seeded from the object's address and the connection count, so that writers that collided tend
  // to wait for different times.
  std::minstd_rand jitter(static_cast<unsigned>(reinterpret_cast<quintptr>(this)) ^ static_cast<unsigned>(gConnections));
  QString why;
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    bool retry = false;
    why = Open();
    if (why.isEmpty()) why = WriteOnce(r, retry);
    else retry = why.contains(QStringLiteral("locked"));  // another program is creating the store
    if (why.isEmpty() || !retry) break;
    // Waits 50 to 249 ms.
    QThread::msleep(50 + jitter() % 200);
  }
  if (!why.isEmpty() && location_.driver == StoreDriver::Postgres) Close();  // a lost server: reconnect next time
  return why;
}

// Runs the fence and then all readings in one transaction, so either everything is stored or
// nothing. `refused` is true only when the fence itself returned a text, which lets the caller
// tell a refusal from a database error. There is no retry here, and after a database error the
// connection is closed.
QString ReadingStore::WriteFenced(const std::vector<JobReadings>& readings,
                                  const std::function<QString(QSqlDatabase&)>& fence, bool& refused) {
  refused = false;
  QString why = Open();
  if (!why.isEmpty()) return why;
  QSqlDatabase db = Database();
  QSqlQuery q(db);
  // IMMEDIATE takes SQLite's write lock before the fence looks, so no other writer can change what
  // it saw before the commit. PostgreSQL's plain BEGIN takes no such lock.
  if (!q.exec(location_.driver == StoreDriver::Postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
    why = StoreErrorText(q.lastError(), location_.driver);
    Close();  // a lost server or a locked file: the caller opens again
    return why;
  }
  why = fence(db);
  if (!why.isEmpty()) {
    refused = true;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return why;
  }
  for (const JobReadings& r : readings) {
    // Skipped without an error, unlike in Write, so one unidentified job does not stop the others.
    if (r.job == StoredJob::None || !r.serialOk) continue;
    bool retry = false;
    why = WriteOnce(r, retry, true);
    // The rollback in WriteOnce ends the shared transaction, so the jobs written before this one
    // are undone as well.
    if (!why.isEmpty()) {  // rolled back whole
      Close();
      return why;
    }
  }
  if (!q.exec(QStringLiteral("COMMIT"))) {
    why = StoreErrorText(q.lastError(), location_.driver);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    Close();
    return why;
  }
  return {};
}

// With insideTransaction the caller has begun the transaction and will commit it, yet a failed
// statement still rolls all of it back here. `retry` is set on failure and says whether the same
// write may succeed later.
QString ReadingStore::WriteOnce(const JobReadings& r, bool& retry, bool insideTransaction) {
  QSqlDatabase db = Database();
  const bool pg = location_.driver == StoreDriver::Postgres;
  QSqlQuery q(db);
  // The error is read before the rollback, which runs on a query of its own.
  const auto fail = [&](const QSqlQuery& failed) {
    retry = WorthRetrying(failed.lastError(), location_.driver);
    const QString why = StoreErrorText(failed.lastError(), location_.driver);
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return why;
  };
  // IMMEDIATE takes the write lock up front. A plain BEGIN would start as a reader at the SELECT
  // below and could fail as busy at the first INSERT. Nothing has begun if this fails, so there is
  // nothing to roll back.
  if (!insideTransaction && !q.exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) {
    retry = WorthRetrying(q.lastError(), location_.driver);
    return StoreErrorText(q.lastError(), location_.driver);
  }

  // A meter is its serial at its node. A job without a node (a line read on
  // site) joins the one meter of its serial, unless the serial is 0, which
  // names no meter by itself, or several nodes hold it.
  const QString serial = QString::fromStdString(r.serial);
  qlonglong meter = -1;
  if (r.node.empty() && r.serial != "0") {
    q.prepare(QStringLiteral("SELECT id FROM meters WHERE serial = ?"));
    q.addBindValue(serial);
    if (!q.exec()) return fail(q);
    int found = 0;
    while (q.next()) {
      meter = q.value(0).toLongLong();
      ++found;
    }
    // None or several found: with two nodes holding the serial, found is 2 and the job goes to the
    // row for its own serial and node name below.
    if (found != 1) meter = -1;
    q.finish();
  }
  if (meter < 0) {
    // The update changes nothing, but it makes RETURNING give the id of an existing row; DO
    // NOTHING would return no row.
    q.prepare(QStringLiteral("INSERT INTO meters (serial, node_name) VALUES (?, ?) ON CONFLICT (serial, node_name) "
                             "DO UPDATE SET node_name = excluded.node_name RETURNING id"));
    q.addBindValue(serial);
    q.addBindValue(QString::fromStdString(r.node));
    if (!q.exec() || !q.next()) return fail(q);
    meter = q.value(0).toLongLong();
    q.finish();
  }

  // One text for the job's end, its clock row and the read and failure times of its records and
  // snapshots.
  const QString ended = QString::fromStdString(PcTimeText(r.ended));
  q.prepare(QStringLiteral("INSERT INTO jobs (meter_id, kind, started_at, ended_at, line, node_name, picked, failures) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
  q.addBindValue(meter);
  q.addBindValue(QString::fromLatin1(StoredJobName(r.job)));
  q.addBindValue(QString::fromStdString(PcTimeText(r.started)));
  q.addBindValue(ended);
  q.addBindValue(QString::fromStdString(r.line));
  q.addBindValue(QString::fromStdString(r.node));
  // Keeps the date, the first 10 characters.
  q.addBindValue(QString::fromStdString(PcTimeText(r.picked)).left(10));
  q.addBindValue(r.failures);
  if (!q.exec() || !q.next()) return fail(q);
  const qlonglong job = q.value(0).toLongLong();
  q.finish();

  if (!r.values.empty()) {
    q.prepare(QStringLiteral("INSERT INTO job_values (job_id, bank, idx, value, ok) VALUES (?, ?, ?, ?, ?)"));
    // The statement is prepared once; after each exec, addBindValue starts again at the first
    // placeholder.
    for (const StoredValue& v : r.values) {
      q.addBindValue(job);
      q.addBindValue(static_cast<int>(v.bank));
      q.addBindValue(v.index);
      q.addBindValue(Number(v.value));
      q.addBindValue(v.ok ? 1 : 0);
      if (!q.exec()) return fail(q);
    }
  }
  // Runs inside the transaction, so if it fails the identification is not stored either.
  if (r.job == StoredJob::Identification && !NoteFormatChange(q, location_.driver, meter, job, ended)) return fail(q);
  // A failed clock read gets its row too, marked 0.
  if (r.clockRead) {
    q.prepare(QStringLiteral("INSERT INTO meter_clocks (job_id, meter_clock, pc_time, ok, meter_id) VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(job);
    q.addBindValue(QString::fromStdString(MeterClockText(r.clock)));
    q.addBindValue(ended);
    q.addBindValue(r.clock.ok ? 1 : 0);
    q.addBindValue(meter);
    if (!q.exec()) return fail(q);
  }
  if (!r.records.empty()) {
    // Built once per process, as table, key and item count are fixed.
    static const QString sql = UpsertSql(QStringLiteral("archive_records"), QStringLiteral("meter_id, kind, stamp"),
                                         ArchiveRecord::kItemCount, true);
    q.prepare(sql);
    for (const StoredRecord& s : r.records) {
      const ArchiveRecord& rec = s.record;
      q.addBindValue(meter);
      q.addBindValue(QString::fromLatin1(StoredKindName(s.kind)));
      q.addBindValue(QString::fromStdString(s.stamp.Text()));
      for (double v : rec.items) q.addBindValue(Number(v));
      for (bool ok : rec.ok) q.addBindValue(ok ? 1 : 0);
      // Word and mark are both NULL when the word was not read, which the upsert ranks below a
      // failed read.
      q.addBindValue(s.withWord ? QVariant(static_cast<qlonglong>(rec.word)) : QVariant(QMetaType::fromType<qlonglong>()));
      q.addBindValue(s.withWord ? QVariant(rec.wordOk ? 1 : 0) : QVariant(QMetaType::fromType<int>()));
      q.addBindValue(ended);
      q.addBindValue(rec.failedExchanges);
      q.addBindValue(rec.failedExchanges > 0 ? QVariant(ended) : QVariant(QMetaType::fromType<QString>()));
      q.addBindValue(job);
      q.addBindValue(s.provisional ? 1 : 0);
      if (!q.exec()) return fail(q);
    }
  }
  if (!r.snapshots.empty()) {
    // The same merge without a word; the key is the day alone, since a meter has one snapshot a
    // day.
    static const QString sql = UpsertSql(QStringLiteral("integrator_snapshots"), QStringLiteral("meter_id, day"),
                                         IntegratorSnapshot::kItemCount, false);
    q.prepare(sql);
    for (const StoredSnapshot& s : r.snapshots) {
      q.addBindValue(meter);
      q.addBindValue(QString::fromStdString(s.day.DayText()));
      for (double v : s.snapshot.items) q.addBindValue(Number(v));
      for (bool ok : s.snapshot.ok) q.addBindValue(ok ? 1 : 0);
      q.addBindValue(ended);
      q.addBindValue(s.snapshot.failedExchanges);
      q.addBindValue(s.snapshot.failedExchanges > 0 ? QVariant(ended) : QVariant(QMetaType::fromType<QString>()));
      q.addBindValue(job);
      q.addBindValue(s.provisional ? 1 : 0);
      if (!q.exec()) return fail(q);
    }
  }
  // A failed COMMIT goes through `fail` as well, so a conflict that shows only here can still be
  // retried.
  if (!insideTransaction && !q.exec(QStringLiteral("COMMIT"))) return fail(q);
  return {};
}

}  // namespace talvik
