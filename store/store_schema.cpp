#include "store_schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <array>
#include <vector>

#include "format_changes.h"
#include "store_error_text.h"

namespace talvik {

namespace {

// %ID% and %REAL% stand for the column types that differ between the two
// databases; everything else is the same SQL.
enum class Only { Both, Sqlite, Postgres };
struct Statement {
  Statement(const char* text, Only which = Only::Both) : sql(text), only(which) {}  // NOLINT: the table reads best so
  Statement(QString (*maker)(StoreDriver)) : make(maker) {}  // NOLINT: a statement made for its driver
  const char* sql = nullptr;
  Only only = Only::Both;
  QString (*make)(StoreDriver) = nullptr;
};
struct SchemaStep {
  int version;
  std::vector<Statement> statements;
};

// The views of version 4: the stored readings under named columns for the
// centre's own tools. %STAMP% turns the text stamp into a timestamp.
#define TALVIK_RECORD_VIEW(name, kind, start)                                                                              \
  "CREATE VIEW " name " AS SELECT m.serial AS serial, m.node_name AS node, " start " AS period_start,"      \
  " r.v9 AS t1_c, r.ok9 AS t1_ok, r.v10 AS t2_c, r.ok10 AS t2_ok, r.v11 AS t3_c, r.ok11 AS t3_ok,"                 \
  " r.v12 AS t4_c, r.ok12 AS t4_ok, r.v13 AS p1_mpa, r.ok13 AS p1_ok, r.v14 AS p2_mpa, r.ok14 AS p2_ok,"            \
  " r.v15 AS p3_mpa, r.ok15 AS p3_ok, r.v16 AS p4_mpa, r.ok16 AS p4_ok,"                                           \
  " r.v0 AS m1, r.ok0 AS m1_ok, r.v1 AS m2, r.ok1 AS m2_ok, r.v2 AS m3, r.ok2 AS m3_ok, r.v3 AS m4, r.ok3 AS m4_ok,"  \
  " r.v4 AS q1, r.ok4 AS q1_ok, r.v6 AS q2, r.ok6 AS q2_ok,"                                                         \
  " r.v5 / 10000.0 AS b1_h, r.ok5 AS b1_ok, r.v7 / 10000.0 AS b2_h, r.ok7 AS b2_ok, r.v8 / 10000.0 AS tc_h,"       \
  " r.ok8 AS tc_ok, r.word AS abnormal_word, r.word_ok AS abnormal_ok, r.provisional AS provisional,"              \
  " r.read_at AS read_at FROM archive_records r JOIN meters m ON m.id = r.meter_id WHERE r.kind = '" kind "'"


// Version 1: meters, jobs, the values of each job, the meter's clock, the
// archive records and the integrator snapshots. Version 2: when the last
// failed read of a kept record was, and the jobs of one meter by time.
// Version 4: meters by serial and node, provisional records, the jobs of a
// meter by kind, the views. Version 5: the identifications that changed a
// meter's format, the meter of each clock read.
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
      {4,
       {// Meters apart by serial and node: a serial alone (0 after a reset, or
        // the same number at two nodes) does not tell one meter from another.
        {"CREATE TABLE meters_v3 (id INTEGER PRIMARY KEY AUTOINCREMENT, serial TEXT NOT NULL,"
         " node_name TEXT NOT NULL DEFAULT '', UNIQUE (serial, node_name))",
         Only::Sqlite},
        {"INSERT INTO meters_v3 (id, serial, node_name) SELECT id, serial, node_name FROM meters", Only::Sqlite},
        {"DROP TABLE meters", Only::Sqlite},
        {"ALTER TABLE meters_v3 RENAME TO meters", Only::Sqlite},
        {"ALTER TABLE meters DROP CONSTRAINT meters_serial_key", Only::Postgres},
        {"ALTER TABLE meters ADD CONSTRAINT meters_serial_node UNIQUE (serial, node_name)", Only::Postgres},
        // A record or snapshot whose period had not ended when it was read.
        "ALTER TABLE archive_records ADD COLUMN provisional INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE integrator_snapshots ADD COLUMN provisional INTEGER NOT NULL DEFAULT 0",
        // Rows stored before had no mark: those read before their period's end get it.
        "UPDATE archive_records SET provisional = 1 WHERE read_at <= CASE kind"
        " WHEN 'hourly' THEN substr(stamp, 1, 13) || ':59:59' WHEN 'monthly' THEN substr(stamp, 1, 7) || '-31 23:59:59'"
        " ELSE substr(stamp, 1, 10) || ' 23:59:59' END",
        "UPDATE integrator_snapshots SET provisional = 1 WHERE read_at <= day || ' 23:59:59'",
        // A meter's last job of a kind without walking all its jobs.
        "CREATE INDEX jobs_by_meter_kind ON jobs (meter_id, kind, id)",
        TALVIK_RECORD_VIEW("hourly_readings", "hourly", "%TS(r.stamp)%"),
        TALVIK_RECORD_VIEW("daily_readings", "daily", "%TS(substr(r.stamp, 1, 10))%"),
        TALVIK_RECORD_VIEW("monthly_readings", "monthly", "%TS(substr(r.stamp, 1, 10))%"),
        "CREATE VIEW integrators AS SELECT m.serial AS serial, m.node_name AS node,"
        " %TS(s.day)% AS period_start, s.v0 AS m1_count, s.ok0 AS m1_ok, s.v1 AS m2_count, s.ok1 AS m2_ok,"
        " s.v2 AS m3_count, s.ok2 AS m3_ok, s.v3 AS m4_count, s.ok3 AS m4_ok, s.v4 AS q1_count, s.ok4 AS q1_ok,"
        " s.v6 AS q2_count, s.ok6 AS q2_ok, s.v5 / 10000.0 AS b1_h, s.ok5 AS b1_ok, s.v7 / 10000.0 AS b2_h,"
        " s.ok7 AS b2_ok, s.v8 / 10000.0 AS tc_h, s.ok8 AS tc_ok, s.provisional AS provisional, s.read_at AS read_at"
        " FROM integrator_snapshots s JOIN meters m ON m.id = s.meter_id",
        {"COMMENT ON VIEW hourly_readings IS 'Часовые записи: m1..m4 в т/ч (в архиве объемов м3/ч), q1, q2 в единицах "
         "энергии прибора за час (Гдж/ч или Гкал/ч), t в °C, p в МПа, b1_h, b2_h, tc_h в часах; *_ok = 1 — обмен "
         "удался'",
         Only::Postgres},
        {"COMMENT ON VIEW daily_readings IS 'Суточные записи: единицы как в hourly_readings'", Only::Postgres},
        {"COMMENT ON VIEW monthly_readings IS 'Месячные записи: единицы как в hourly_readings'", Only::Postgres},
        {"COMMENT ON VIEW integrators IS 'Интеграторы на конец суток: *_count — счетчики прибора без делителя, "
         "b1_h, b2_h, tc_h в часах; period_start — начало суток'",
         Only::Postgres}}},
      {5,
       {"CREATE TABLE format_changes (job_id INTEGER PRIMARY KEY REFERENCES jobs(id),"
        " meter_id INTEGER NOT NULL REFERENCES meters(id), ended_at TEXT NOT NULL)",
        "CREATE INDEX format_changes_by_meter ON format_changes (meter_id, ended_at, job_id)",
        FillFormatChangesSql,
        // Each clock read with its meter: a fleet's clocks of a month without a walk over all jobs.
        "ALTER TABLE meter_clocks ADD COLUMN meter_id INTEGER REFERENCES meters(id)",
        "UPDATE meter_clocks SET meter_id = (SELECT j.meter_id FROM jobs j WHERE j.id = meter_clocks.job_id)"}},
  };
  return steps;
}

QString ForDriver(const char* statement, StoreDriver driver) {
  QString s = QString::fromLatin1(statement);
  const bool pg = driver == StoreDriver::Postgres;
  s.replace(QStringLiteral("%ID%"), pg ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                       : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
  s.replace(QStringLiteral("%REAL%"), pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
  // %TS(x)%: the text "YYYY-MM-DD[ hh:00]" as a timestamp: timestamptz in
  // PostgreSQL (the server's zone, as the PC's local time the store keeps),
  // SQLite's datetime text "YYYY-MM-DD hh:mm:ss".
  static const QRegularExpression stamp(QStringLiteral("%TS\\((.*?)\\)%"));
  s.replace(stamp, pg ? QStringLiteral("CAST(\\1 AS timestamptz)") : QStringLiteral("datetime(\\1)"));
  return s;
}

bool TableExists(QSqlDatabase& db, const QString& name) { return db.tables().contains(name); }

QString Failed(const QSqlError& e, const QSqlDatabase& db) {
  return StoreErrorText(e, db.driverName() == QStringLiteral("QPSQL") ? StoreDriver::Postgres : StoreDriver::Sqlite);
}

QString MigrateStoreOnce(QSqlDatabase& db, StoreDriver driver, int target);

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
  if (!pg) {
    // A table rebuilt under its children's references (version 4's meters)
    // needs SQLite's foreign keys off; they can change only outside a transaction.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    const QString why = MigrateStoreOnce(db, driver, target);
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    return why;
  }
  return MigrateStoreOnce(db, driver, target);
}

namespace {

QString MigrateStoreOnce(QSqlDatabase& db, StoreDriver driver, int target) {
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
    for (const Statement& statement : step.statements) {
      if (statement.only == (pg ? Only::Sqlite : Only::Postgres)) continue;
      const QString sql = statement.make ? statement.make(driver) : ForDriver(statement.sql, driver);
      if (!q.exec(sql)) return rollback(Failed(q.lastError(), db));
    }
    q.prepare(pg ? QStringLiteral("INSERT INTO schema_version VALUES (?, CAST(now() AS TEXT))")
                 : QStringLiteral("INSERT INTO schema_version VALUES (?, datetime('now'))"));
    q.addBindValue(step.version);
    if (!q.exec()) return rollback(Failed(q.lastError(), db));
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return rollback(Failed(q.lastError(), db));
  return {};
}

}  // namespace

}  // namespace talvik
