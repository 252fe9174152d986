/*
 * Keeps acknowledgements as rows of web_acknowledgements, found by a text key that AttentionKey
 * builds. Acknowledge replaces the row of one key, and Acknowledgements reads a month back by
 * matching the start of the key, so the month has to stay its first part. Nothing is held between
 * calls; each works on the connection it is given.
 */
#include "acknowledgements.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace talvik::web {

namespace {
const char kStoreError[] = "ошибка базы показаний: %1";
}

std::string AttentionKey(const std::string& month, const std::string& serial, const std::string& node,
                         const char* kindName, const std::string& since) {
  // The node last, and only when there is one: a meter read on site keeps the key it had.
  return month + "|" + serial + "|" + kindName + "|" + since + (node.empty() ? "" : "|" + node);
}

QString Acknowledge(QSqlDatabase& db, const std::string& key, const std::string& login, const std::string& comment) {
  QSqlQuery q(db);
  // The old row goes first, so acknowledging an item again replaces its login, time and comment.
  q.prepare(QStringLiteral("DELETE FROM web_acknowledgements WHERE item_key = ?"));
  q.addBindValue(QString::fromStdString(key));
  if (!q.exec()) return QString::fromUtf8(kStoreError).arg(q.lastError().text());
  q.prepare(QStringLiteral("INSERT INTO web_acknowledgements (item_key, login, at, comment) VALUES (?, ?, ?, ?)"));
  q.addBindValue(QString::fromStdString(key));
  q.addBindValue(QString::fromStdString(login));
  q.addBindValue(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  q.addBindValue(QString::fromStdString(comment));
  if (!q.exec()) return QString::fromUtf8(kStoreError).arg(q.lastError().text());
  return {};
}

std::map<std::string, Acknowledgement> Acknowledgements(QSqlDatabase& db, const std::string& month) {
  std::map<std::string, Acknowledgement> out;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT item_key, login, at, comment FROM web_acknowledgements WHERE item_key LIKE ?"));
  q.addBindValue(QString::fromStdString(month + "|%"));
  // A failed query gives an empty map, just like a month with nothing acknowledged.
  if (!q.exec()) return out;
  while (q.next())
    out[q.value(0).toString().toStdString()] = {q.value(1).toString().toStdString(),
                                                q.value(2).toString().toStdString(),
                                                q.value(3).toString().toStdString()};
  return out;
}

}  // namespace talvik::web
