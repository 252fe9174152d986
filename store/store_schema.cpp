#include "store_schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <vector>

#include "store_error_text.h"

namespace talvik {

namespace {

// %ID% and %REAL% stand for the column types that differ between the two
// databases; everything else is the same SQL.
struct SchemaStep {
  int version;
  std::vector<const char*> statements;
};

// Version 1: meters, jobs, the values of each job, the meter's clock, the
// archive records and the integrator snapshots. Version 2: when the last
// failed read of a kept record was, and the jobs of one meter by time.
const std::vector<SchemaStep>& Steps() {
  static const std::vector<SchemaStep> steps{
      {1,
       {"CREATE TABLE meters (id %ID%, serial TEXT NOT NULL UNIQUE, node_name TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE jobs (id %ID%, meter_id INTEGER NOT NULL REFERENCES meters(id), kind TEXT NOT NULL,"
        " started_at TEXT NOT NULL, ended_at TEXT NOT NULL, line TEXT NOT NULL, node_name TEXT NOT NULL,"
        " picked TEXT NOT NULL, failures INTEGER NOT NULL)",
        "CREATE TABLE job_values (job_id INTEGER NOT NULL REFERENCES jobs(id), bank INTEGER NOT NULL,"
        " idx INTEGER NOT NULL, value %REAL%, ok INTEGER NOT NULL, PRIMARY KEY (job_id, bank, idx))",
        "CREATE TABLE meter_clocks (job_id INTEGER PRIMARY KEY REFERENCES jobs(id), meter_clock TEXT NOT NULL,"
        " pc_time TEXT NOT NULL, ok INTEGER NOT NULL)",
        "CREATE TABLE archive_records (meter_id INTEGER NOT NULL REFERENCES meters(id), kind TEXT NOT NULL,"
        " stamp TEXT NOT NULL,"
        " v0 %REAL%, v1 %REAL%, v2 %REAL%, v3 %REAL%, v4 %REAL%, v5 %REAL%, v6 %REAL%, v7 %REAL%, v8 %REAL%,"
        " v9 %REAL%, v10 %REAL%, v11 %REAL%, v12 %REAL%, v13 %REAL%, v14 %REAL%, v15 %REAL%, v16 %REAL%,"
        " ok0 INTEGER NOT NULL, ok1 INTEGER NOT NULL, ok2 INTEGER NOT NULL, ok3 INTEGER NOT NULL,"
        " ok4 INTEGER NOT NULL, ok5 INTEGER NOT NULL, ok6 INTEGER NOT NULL, ok7 INTEGER NOT NULL,"
        " ok8 INTEGER NOT NULL, ok9 INTEGER NOT NULL, ok10 INTEGER NOT NULL, ok11 INTEGER NOT NULL,"
        " ok12 INTEGER NOT NULL, ok13 INTEGER NOT NULL, ok14 INTEGER NOT NULL, ok15 INTEGER NOT NULL,"
        " ok16 INTEGER NOT NULL, word BIGINT, word_ok INTEGER, read_at TEXT NOT NULL, failed INTEGER NOT NULL,"
        " job_id INTEGER NOT NULL REFERENCES jobs(id), PRIMARY KEY (meter_id, kind, stamp))",
        "CREATE TABLE integrator_snapshots (meter_id INTEGER NOT NULL REFERENCES meters(id), day TEXT NOT NULL,"
        " v0 %REAL%, v1 %REAL%, v2 %REAL%, v3 %REAL%, v4 %REAL%, v5 %REAL%, v6 %REAL%, v7 %REAL%, v8 %REAL%,"
        " ok0 INTEGER NOT NULL, ok1 INTEGER NOT NULL, ok2 INTEGER NOT NULL, ok3 INTEGER NOT NULL,"
        " ok4 INTEGER NOT NULL, ok5 INTEGER NOT NULL, ok6 INTEGER NOT NULL, ok7 INTEGER NOT NULL,"
        " ok8 INTEGER NOT NULL, read_at TEXT NOT NULL, failed INTEGER NOT NULL,"
        " job_id INTEGER NOT NULL REFERENCES jobs(id), PRIMARY KEY (meter_id, day))"}},
      {2,
       {"ALTER TABLE archive_records ADD COLUMN failed_at TEXT",
        "ALTER TABLE integrator_snapshots ADD COLUMN failed_at TEXT",
        "CREATE INDEX jobs_by_meter ON jobs (meter_id, ended_at)"}},
      // Version 3: the nodes of a dispatch centre and the rounds its
      // pollers share; lease times are the database's own epoch seconds.
      {3,
       {"CREATE TABLE nodes (id %ID%, name TEXT NOT NULL UNIQUE, phone TEXT NOT NULL DEFAULT '',"
        " address TEXT NOT NULL DEFAULT '', retired INTEGER NOT NULL DEFAULT 0, imported_at TEXT NOT NULL)",
        "CREATE TABLE rounds (id %ID%, name TEXT NOT NULL UNIQUE, jobs TEXT NOT NULL, created_at TEXT NOT NULL,"
        " ended_at TEXT)",
        "CREATE TABLE round_nodes (id %ID%, round_id INTEGER NOT NULL REFERENCES rounds(id),"
        " node_id INTEGER NOT NULL REFERENCES nodes(id), state TEXT NOT NULL DEFAULT 'pending',"
        " tries INTEGER NOT NULL DEFAULT 0, failures INTEGER NOT NULL DEFAULT 0, owner_host TEXT, owner_pid INTEGER,"
        " lease_until %REAL%, token BIGINT NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '',"
        " not_before %REAL%, ended_at TEXT, UNIQUE (round_id, node_id))",
        "CREATE INDEX round_nodes_by_state ON round_nodes (round_id, state)"}},
  };
  return steps;
}

QString ForDriver(const char* statement, StoreDriver driver) {
  QString s = QString::fromLatin1(statement);
  const bool pg = driver == StoreDriver::Postgres;
  s.replace(QStringLiteral("%ID%"), pg ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                       : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
  s.replace(QStringLiteral("%REAL%"), pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
  return s;
}

bool TableExists(QSqlDatabase& db, const QString& name) { return db.tables().contains(name); }

QString Failed(const QSqlError& e, const QSqlDatabase& db) {
  return StoreErrorText(e, db.driverName() == QStringLiteral("QPSQL") ? StoreDriver::Postgres : StoreDriver::Sqlite);
}

}  // namespace

QString NewerStoreText(int storedVersion) {
  return QStringLiteral("база показаний создана более новой программой (версия схемы %1, эта программа знает версии "
                        "до %2); обновите программу")
      .arg(storedVersion)
      .arg(kStoreSchemaVersion);
}

int StoredSchemaVersion(QSqlDatabase& db, QString* error) {
  if (!TableExists(db, QStringLiteral("schema_version"))) return 0;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT MAX(version) FROM schema_version"))) {
    if (error) *error = Failed(q.lastError(), db);
    return -1;
  }
  return q.next() ? q.value(0).toInt() : 0;
}

QString MigrateStore(QSqlDatabase& db, StoreDriver driver, int target) {
  const bool pg = driver == StoreDriver::Postgres;
  QSqlQuery q(db);
  // One writer migrates at a time: the others wait, then find it done.
  if (!q.exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return Failed(q.lastError(), db);
  const auto rollback = [&](const QString& why) {
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return why;
  };
  if (pg && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(25012025)"))) return rollback(Failed(q.lastError(), db));
  if (!TableExists(db, QStringLiteral("schema_version")) &&
      !q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL, applied_at TEXT NOT NULL)")))
    return rollback(Failed(q.lastError(), db));
  QString error;
  const int stored = StoredSchemaVersion(db, &error);
  if (stored < 0) return rollback(error);
  if (stored > kStoreSchemaVersion)
    return rollback(NewerStoreText(stored) + QStringLiteral(" — база не изменена"));
  for (const SchemaStep& step : Steps()) {
    if (step.version <= stored || step.version > target) continue;
    for (const char* statement : step.statements)
      if (!q.exec(ForDriver(statement, driver))) return rollback(Failed(q.lastError(), db));
    q.prepare(pg ? QStringLiteral("INSERT INTO schema_version VALUES (?, CAST(now() AS TEXT))")
                 : QStringLiteral("INSERT INTO schema_version VALUES (?, datetime('now'))"));
    q.addBindValue(step.version);
    if (!q.exec()) return rollback(Failed(q.lastError(), db));
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return rollback(Failed(q.lastError(), db));
  return {};
}

}  // namespace talvik
