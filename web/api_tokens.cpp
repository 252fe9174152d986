/*
 * Issues, looks up, lists and revokes API tokens in web_api_tokens. IssueToken hands the plain
 * token to its caller and stores what TokenHash makes of it; TokenName hashes a presented token
 * the same way and searches for that hash. The name is the handle for everything else: ListTokens
 * returns it and RevokeToken deletes by it, so IssueToken refuses a name already listed.
 */
#include "api_tokens.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "sessions.h"
#include "web_users.h"

namespace talvik::web {

namespace {
const char kBadName[] = "имя ключа: от 1 до 64 знаков из латинских букв, цифр, «.», «_», «-»";
const char kNameTaken[] = "ключ %1 уже есть";
const char kNoSuchToken[] = "ключа %1 нет";
const char kStoreError[] = "ошибка базы показаний: %1";
}  // namespace

IssuedToken IssueToken(QSqlDatabase& db, const std::string& name, const std::string& issuedBy) {
  // Token names pass the same check as logins, so a change to ValidLogin needs the wording of
  // kBadName changed too.
  if (!ValidLogin(name)) return {{}, QString::fromUtf8(kBadName)};
  for (const TokenRow& row : ListTokens(db))
    if (row.name == name) return {{}, QString::fromUtf8(kNameTaken).arg(QString::fromStdString(name))};
  IssuedToken out{RandomToken(), {}};
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO web_api_tokens (token_hash, name, issued_by, created_at) VALUES (?, ?, ?, ?)"));
  q.addBindValue(QString::fromStdString(TokenHash(out.token)));
  q.addBindValue(QString::fromStdString(name));
  q.addBindValue(QString::fromStdString(issuedBy));
  q.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  // When the insert fails the new token is dropped, and the caller gets only the error.
  if (!q.exec()) return {{}, QString::fromUtf8(kStoreError).arg(q.lastError().text())};
  return out;
}

QString RevokeToken(QSqlDatabase& db, const std::string& name) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM web_api_tokens WHERE name = ?"));
  q.addBindValue(QString::fromStdString(name));
  if (!q.exec()) return QString::fromUtf8(kStoreError).arg(q.lastError().text());
  // A DELETE that matches no row still succeeds; only the row count reveals an unknown name.
  if (q.numRowsAffected() < 1) return QString::fromUtf8(kNoSuchToken).arg(QString::fromStdString(name));
  return {};
}

std::optional<std::string> TokenName(QSqlDatabase& db, const std::string& token) {
  // Has to agree with the length RandomToken gives, or issued tokens would be refused here.
  if (token.size() != 64) return std::nullopt;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT name FROM web_api_tokens WHERE token_hash = ?"));
  q.addBindValue(QString::fromStdString(TokenHash(token)));
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.value(0).toString().toStdString();
}

std::vector<TokenRow> ListTokens(QSqlDatabase& db) {
  std::vector<TokenRow> rows;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT name, issued_by, created_at FROM web_api_tokens ORDER BY name"))) return rows;
  while (q.next())
    rows.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(),
                    q.value(2).toString().toStdString()});
  return rows;
}

}  // namespace talvik::web
