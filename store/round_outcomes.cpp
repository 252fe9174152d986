/*
 * Lists failed round nodes with one joined query on a store opened read-only. Rows come back only
 * when the error text is empty.
 */
#include "round_outcomes.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "pc_date_time.h"
#include "store_error_text.h"

namespace talvik {

StoreRows<FailedRoundNode> FailedRoundNodes(ReadingStore& store, const std::string& from, const std::string& to) {
  StoreRows<FailedRoundNode> out;
  out.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!out.error.isEmpty()) return out;
  QSqlQuery q(store.Database());
  // The range tests when the round was created, not when the node ended: with `to` at 23:59:59, a
  // node given up at 00:10 still counts if its round began at 23:50.
  q.prepare(QStringLiteral("SELECT r.name, n.name, rn.failures, rn.last_error, rn.ended_at FROM round_nodes rn"
                           " JOIN rounds r ON r.id = rn.round_id JOIN nodes n ON n.id = rn.node_id"
                           " WHERE rn.state = 'failed' AND r.created_at >= ? AND r.created_at <= ?"
                           " ORDER BY r.name, n.name"));
  q.addBindValue(QString::fromStdString(from));
  q.addBindValue(QString::fromStdString(to));
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  // Columns are read by position, so this order must follow the SELECT list.
  while (q.next())
    out.rows.push_back({q.value(0).toString().toStdString(), q.value(1).toString().toStdString(), q.value(2).toInt(),
                        q.value(3).toString().toStdString(),
                        ToPc(QDateTime::fromString(q.value(4).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")))});
  return out;
}

}  // namespace talvik
