#pragma once
// The web page's own tables beside the readings: users, the audit trail,
// acknowledged attention items and API tokens. Created by talvarc-web when
// missing (CREATE TABLE IF NOT EXISTS), apart from the readings' schema
// versions, so the readings' migrations and these never step on each other.
// Plain SQL that SQLite and PostgreSQL read alike (no generated ids).
#include <QSqlDatabase>
#include <QString>

namespace talvik::web {

// Empty on success, else the Russian reason.
QString EnsureWebTables(QSqlDatabase& db);

}  // namespace talvik::web
