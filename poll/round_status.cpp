/*
 * Reads the round tables for a listing and changes nothing in them. RoundSummaries counts the
 * nodes of each round by state in one grouped query, then asks once per round which hosts hold
 * leases. RoundNodes finds the round's id by name and lists its nodes. Both return a Rows value
 * whose error must be looked at first, since rows may be partly filled when it is set.
 */
#include "round_status.h"

#include <QSqlError>
#include <QSqlQuery>

#include "store_error_text.h"

namespace talvik::poll {

namespace {

const char kNoRound[] = "обхода \"%1\" в базе нет";

std::string Text(const QSqlQuery& q, int column) { return q.value(column).toString().toStdString(); }

}  // namespace

Rows<RoundSummary> RoundSummaries(ReadingStore& store) {
  Rows<RoundSummary> out;
  QSqlQuery q(store.Database());
  // The LEFT JOIN keeps a round that has no nodes: its one joined row has a NULL id and state, so
  // COUNT gives 0 and each SUM adds its ELSE 0.
  if (!q.exec(QStringLiteral(
          "SELECT r.id, r.name, r.jobs, r.created_at, COALESCE(r.ended_at, ''), COUNT(n.id),"
          " SUM(CASE WHEN n.state = 'done' THEN 1 ELSE 0 END), SUM(CASE WHEN n.state = 'failed' THEN 1 ELSE 0 END),"
          " SUM(CASE WHEN n.state = 'leased' THEN 1 ELSE 0 END), SUM(CASE WHEN n.state = 'pending' THEN 1 ELSE 0 END)"
          " FROM rounds r LEFT JOIN round_nodes n ON n.round_id = r.id"
          " GROUP BY r.id, r.name, r.jobs, r.created_at, r.ended_at ORDER BY r.id"))) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  // Same order as out.rows, so ids[i] and out.rows[i] are the same round when the hosts are added
  // below.
  std::vector<long long> ids;
  while (q.next()) {
    ids.push_back(q.value(0).toLongLong());
    RoundSummary r{Text(q, 1), Text(q, 2), Text(q, 3), Text(q, 4), q.value(5).toInt(), q.value(6).toInt(),
                   q.value(7).toInt(), q.value(8).toInt(), q.value(9).toInt(), {}};
    out.rows.push_back(r);
  }
  QSqlQuery hosts(store.Database());
  hosts.prepare(QStringLiteral("SELECT COALESCE(owner_host, ''), COUNT(*) FROM round_nodes WHERE round_id = ?"
                               " AND state = 'leased' GROUP BY owner_host"));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    hosts.addBindValue(ids[i]);
    if (!hosts.exec()) {
      out.error = StoreErrorText(hosts.lastError(), store.Location().driver);
      return out;
    }
    while (hosts.next()) out.rows[i].leasedByHost[Text(hosts, 0)] = hosts.value(1).toInt();
  }
  return out;
}

Rows<RoundNodeRow> RoundNodes(ReadingStore& store, const QString& name) {
  Rows<RoundNodeRow> out;
  QSqlQuery q(store.Database());
  q.prepare(QStringLiteral("SELECT id FROM rounds WHERE name = ?"));
  q.addBindValue(name);
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  // No row here means an unknown name; a known round without nodes gives empty rows and no error.
  if (!q.next()) {
    out.error = QString::fromUtf8(kNoRound).arg(name);
    return out;
  }
  const long long round = q.value(0).toLongLong();
  q.finish();
  q.prepare(QStringLiteral("SELECT n.name, rn.state, rn.tries, rn.failures, rn.last_error, COALESCE(rn.owner_host, '')"
                           " FROM round_nodes rn JOIN nodes n ON n.id = rn.node_id WHERE rn.round_id = ? ORDER BY n.name"));
  q.addBindValue(round);
  if (!q.exec()) {
    out.error = StoreErrorText(q.lastError(), store.Location().driver);
    return out;
  }
  // The columns are taken out of order because RoundNodeRow declares its strings before its two
  // counts.
  while (q.next())
    out.rows.push_back({Text(q, 0), Text(q, 1), Text(q, 4), Text(q, 5), q.value(2).toInt(), q.value(3).toInt()});
  return out;
}

}  // namespace talvik::poll
