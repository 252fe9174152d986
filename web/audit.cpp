/*
 * Writes rows to web_audit and reads failed logins back from it. The time is stored twice: as
 * seconds, which FailedLoginTimes filters and sorts by, and as text in local time for people. That
 * search matches the event name exactly, so failed logins have to be written with
 * kEventLoginFailed.
 */
#include "audit.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace talvik::web {

bool Audit(QSqlDatabase& db, std::int64_t nowS, const std::string& login, const char* event, const std::string& detail,
           const std::string& remote) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO web_audit (at_s, at, login, event, detail, remote) VALUES (?, ?, ?, ?, ?, ?)"));
  // Naming qlonglong fixes the variant's type, whichever integer type std::int64_t is on the
  // platform.
  q.addBindValue(QVariant::fromValue<qlonglong>(nowS));
  q.addBindValue(QDateTime::fromSecsSinceEpoch(nowS).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  q.addBindValue(QString::fromStdString(login));
  q.addBindValue(QString::fromLatin1(event));
  q.addBindValue(QString::fromStdString(detail));
  q.addBindValue(QString::fromStdString(remote));
  return q.exec();
}

std::vector<std::int64_t> FailedLoginTimes(QSqlDatabase& db, const std::string& login, std::int64_t sinceS) {
  std::vector<std::int64_t> times;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT at_s FROM web_audit WHERE login = ? AND event = ? AND at_s >= ? ORDER BY at_s"));
  q.addBindValue(QString::fromStdString(login));
  q.addBindValue(QString::fromLatin1(kEventLoginFailed));
  q.addBindValue(QVariant::fromValue<qlonglong>(sinceS));
  if (!q.exec()) return times;
  while (q.next()) times.push_back(q.value(0).toLongLong());
  return times;
}

}  // namespace talvik::web
