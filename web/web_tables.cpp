/*
 * Creates the web page's tables and the audit index through the caller's open connection, running
 * a fixed list of statements in turn. Where they exist already a call changes nothing, so it can
 * be repeated.
 */
#include "web_tables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace talvik::web {

namespace {

const char kCannotCreate[] = "не удалось создать таблицы веб-страницы в базе показаний: %1";

// Times: at_s seconds since 1970 (for the lock-out's arithmetic) and at,
// the PC's local time as the store writes its times.
constexpr const char* kTables[] = {
    "CREATE TABLE IF NOT EXISTS web_users (login TEXT PRIMARY KEY, role TEXT NOT NULL, "
    "password_hash TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS web_audit (at_s BIGINT NOT NULL, at TEXT NOT NULL, login TEXT NOT NULL, "
    "event TEXT NOT NULL, detail TEXT NOT NULL, remote TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS web_audit_login ON web_audit (login, event, at_s)",
    "CREATE TABLE IF NOT EXISTS web_acknowledgements (item_key TEXT PRIMARY KEY, login TEXT NOT NULL, "
    "at TEXT NOT NULL, comment TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS web_api_tokens (token_hash TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
    "issued_by TEXT NOT NULL, created_at TEXT NOT NULL)",
};

}  // namespace

QString EnsureWebTables(QSqlDatabase& db) {
  QSqlQuery q(db);
  // Order matters: the index needs web_audit to exist. The first failure ends the run; no
  // transaction is opened here, so tables made before it can stay, and IF NOT EXISTS passes over
  // them next time.
  for (const char* sql : kTables)
    if (!q.exec(QString::fromLatin1(sql))) return QString::fromUtf8(kCannotCreate).arg(q.lastError().text());
  return {};
}

}  // namespace talvik::web
