/*
 * Puts a round for a single node into the store and closes it when that node is finished.
 * RequestNodePoll does its checks and both inserts in one transaction: the node must exist, a
 * request still waiting is handed back instead of a second one, and the jobs are copied from the
 * latest ordinary round. Requested rounds are told from ordinary ones only by the prefix of their
 * name, so each query here that must separate them uses the same LIKE pattern.
 */
#include "poll_request.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "store_error_text.h"

namespace talvik::poll {

namespace {

const char kUnknownNode[] = "узла \"%1\" нет в базе или он выведен из обхода";
const char kNoRoundYet[] =
    "ни одного обхода еще не было, задания для опроса неизвестны: сначала talvarc-cli poll --round ИМЯ";

// The false marks a failure of the store itself. Refusals, which the asker can act on, are
// returned with true.
StoreAnswer Failure(const QSqlQuery& q, StoreDriver driver) { return {StoreErrorText(q.lastError(), driver), false}; }

}  // namespace

QString RequestedRoundPattern() { return QString::fromUtf8(kRequestedRoundPrefix) + QLatin1Char('%'); }

// The caller may use out only when the answer is a success: jobs and round are filled in before
// the inserts that can still fail.
StoreAnswer RequestNodePoll(ReadingStore& store, const std::string& node, const std::string& who,
                            const std::string& when, RequestedPoll& out) {
  out = {};
  QSqlDatabase db = store.Database();
  const StoreDriver driver = store.Location().driver;
  const bool pg = driver == StoreDriver::Postgres;
  QSqlQuery q(db);
  // One request at a time: the look for a waiting one and the insert together.
  if (!q.exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return Failure(q, driver);
  const auto rollback = [&] { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); };
  const auto fail = [&](const QSqlQuery& failed) {
    // The error is read before the rollback, which runs on a query of its own.
    StoreAnswer a = Failure(failed, driver);
    rollback();
    return a;
  };
  q.prepare(QStringLiteral("SELECT id FROM nodes WHERE name = ? AND retired = 0"));
  q.addBindValue(QString::fromStdString(node));
  if (!q.exec()) return fail(q);
  if (!q.next()) {
    rollback();
    return {QString::fromUtf8(kUnknownNode).arg(QString::fromStdString(node)), true};
  }
  const long long nodeId = q.value(0).toLongLong();
  q.finish();
  // Asked for already and not polled yet: that request stands.
  q.prepare(QStringLiteral("SELECT r.name, r.jobs FROM rounds r JOIN round_nodes rn ON rn.round_id = r.id"
                           " WHERE r.name LIKE ? AND r.ended_at IS NULL AND rn.node_id = ?"
                           " AND rn.state IN ('pending', 'leased') ORDER BY r.id LIMIT 1"));
  q.addBindValue(RequestedRoundPattern());
  q.addBindValue(nodeId);
  if (!q.exec()) return fail(q);
  if (q.next()) {
    // Nothing was written, so the transaction is simply rolled back, and the answer is still a
    // success, with already set.
    out = {q.value(0).toString().toStdString(), q.value(1).toString().toStdString(), true};
    rollback();
    return {};
  }
  q.finish();
  // The job list of the latest round the pollers ran.
  q.prepare(QStringLiteral("SELECT jobs FROM rounds WHERE name NOT LIKE ? ORDER BY id DESC LIMIT 1"));
  // Requested rounds are left out, so the job list comes from a round that was started with one,
  // not from an earlier request's copy.
  q.addBindValue(RequestedRoundPattern());
  if (!q.exec()) return fail(q);
  if (!q.next()) {
    rollback();
    return {QString::fromUtf8(kNoRoundYet), true};
  }
  out.jobs = q.value(0).toString().toStdString();
  // The prefix must stay at the front: the pattern matches only names that begin with it, and a
  // round named otherwise would count as an ordinary one.
  out.round = kRequestedRoundPrefix + node + ", " + when + ", " + who;
  q.finish();
  q.prepare(QStringLiteral("INSERT INTO rounds (name, jobs, created_at) VALUES (?, ?, %1) RETURNING id")
                .arg(DbNowText(driver)));
  q.addBindValue(QString::fromStdString(out.round));
  q.addBindValue(QString::fromStdString(out.jobs));
  // RETURNING makes the INSERT yield a row, so next() is needed to reach the new id that ties the
  // node to its round.
  if (!q.exec() || !q.next()) return fail(q);
  const long long round = q.value(0).toLongLong();
  q.finish();
  q.prepare(QStringLiteral("INSERT INTO round_nodes (round_id, node_id) VALUES (?, ?)"));
  q.addBindValue(round);
  q.addBindValue(nodeId);
  if (!q.exec()) return fail(q);
  if (!q.exec(QStringLiteral("COMMIT"))) return fail(q);
  return {};
}

// The list is emptied first, so after a failure the caller has no names left from an earlier call.
StoreAnswer PollableNodes(ReadingStore& store, std::vector<std::string>& names) {
  names.clear();
  QSqlQuery q(store.Database());
  if (!q.exec(QStringLiteral("SELECT name FROM nodes WHERE retired = 0 ORDER BY name")))
    return Failure(q, store.Location().driver);
  while (q.next()) names.push_back(q.value(0).toString().toStdString());
  return {};
}

// row is the id of a round_nodes row, from which the round is found. Call it after that row's new
// state is written: while the row still says 'leased', the NOT EXISTS test keeps the round open. A
// node put back to 'pending' for another try keeps it open too. Matching no round is not an error
// and gives the empty text. It starts no transaction, so it takes part in the caller's.
QString EndRequestedRoundOf(QSqlDatabase& db, StoreDriver driver, long long row) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE rounds SET ended_at = %1 WHERE id = (SELECT round_id FROM round_nodes WHERE id = ?)"
                           " AND name LIKE ? AND ended_at IS NULL AND NOT EXISTS (SELECT 1 FROM round_nodes n"
                           " WHERE n.round_id = rounds.id AND n.state IN ('pending', 'leased'))")
                .arg(DbNowText(driver)));
  q.addBindValue(row);
  q.addBindValue(RequestedRoundPattern());
  if (!q.exec()) return StoreErrorText(q.lastError(), driver);
  return {};
}

}  // namespace talvik::poll
