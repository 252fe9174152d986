/*
 * Keeps a round's state in SQL rows and moves its nodes between pending, leased, done and failed.
 * Join must succeed before the other calls, since it sets the round and job list they work with.
 * Claim leases one row and raises its token; Renew, Finish and Release then match on that token,
 * so a call from an older claim changes nothing. A database error and a refusal by the rows are
 * kept apart in the StoreAnswer, because only the first is worth retrying.
 */
#include "round_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "poll_request.h"
#include "store_error_text.h"

namespace talvik::poll {

namespace {

const char kOtherJobs[] =
    "обход \"%1\" начат с другими заданиями (%2), а этот опрос задает: %3; задайте те же задания или другое имя обхода";
const char kNoNodes[] = "в базе нет действующих узлов: сначала talvarc-cli nodes import";
const char kNotJoined[] = "обход не выбран";

// The nodes a line can serve: every node, or those with an address.
const char kAddressOnly[] = " AND node_id IN (SELECT id FROM nodes WHERE address <> '')";

}  // namespace

// Seconds since 1970 as a floating number on both databases. SQLite counts days, and 2440587.5 is
// the Julian day of the epoch: 2440588.5 gives 1.0 * 86400 = 86400 seconds.
QString DbNowSeconds(StoreDriver driver) {
  return driver == StoreDriver::Postgres ? QStringLiteral("CAST(EXTRACT(EPOCH FROM now()) AS DOUBLE PRECISION)")
                                         : QStringLiteral("((julianday('now') - 2440587.5) * 86400.0)");
}

QString DbNowText(StoreDriver driver) {
  return driver == StoreDriver::Postgres ? QStringLiteral("to_char(now(), 'YYYY-MM-DD HH24:MI:SS')")
                                         : QStringLiteral("datetime('now', 'localtime')");
}

RoundStore::RoundStore(ReadingStore& store) : store_(store) {}

// Puts the driver's clock expressions in place of the marks. They become part of the statement
// text, while values stay as ? marks for binding.
QString RoundStore::Sql(const char* text) const {
  QString s = QString::fromUtf8(text);
  s.replace(QStringLiteral("%NOWTEXT%"), DbNowText(Driver()));
  s.replace(QStringLiteral("%NOW%"), DbNowSeconds(Driver()));
  return s;
}

namespace {

StoreAnswer Failure(const QSqlQuery& q, StoreDriver driver) {
  return {StoreErrorText(q.lastError(), driver), false};
}

}  // namespace

StoreAnswer RoundStore::Join(const QString& name, const QString& jobs) {
  QSqlDatabase db = Db();
  const bool pg = Driver() == StoreDriver::Postgres;
  QSqlQuery q(db);
  const auto fail = [&](const QSqlQuery& failed) {
    StoreAnswer a = Failure(failed, Driver());
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return a;
  };
  // IMMEDIATE takes SQLite's write lock at once, so no other writer comes between the insert and
  // the lookup after it.
  if (!q.exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))) return Failure(q, Driver());
  // The first poller creates the round with every node; the others, waiting
  // on its insert, find it made.
  q.prepare(Sql("INSERT INTO rounds (name, jobs, created_at) VALUES (?, ?, %NOWTEXT%) ON CONFLICT (name) DO NOTHING "
                "RETURNING id"));
  q.addBindValue(name);
  q.addBindValue(jobs);
  if (!q.exec()) return fail(q);
  if (q.next()) {
    round_ = q.value(0).toLongLong();
    q.finish();
    q.prepare(QStringLiteral("INSERT INTO round_nodes (round_id, node_id) SELECT ?, id FROM nodes WHERE retired = 0"));
    q.addBindValue(round_);
    if (!q.exec()) return fail(q);
    // Rolling back removes the new round too, so one without nodes is not left for later pollers
    // to join; round_ at 0 makes Claim refuse.
    if (q.numRowsAffected() <= 0) {
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      round_ = 0;
      return {QString::fromUtf8(kNoNodes), true};
    }
  } else {
    q.finish();
    q.prepare(QStringLiteral("SELECT id, jobs FROM rounds WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next()) return fail(q);
    const QString theirs = q.value(1).toString();
    // Compared as plain text, so the same jobs in another order count as another list.
    if (theirs != jobs) {
      QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
      return {QString::fromUtf8(kOtherJobs).arg(name, theirs, jobs), true};
    }
    round_ = q.value(0).toLongLong();
    q.finish();
  }
  if (!q.exec(QStringLiteral("COMMIT"))) return fail(q);
  jobs_ = jobs;
  return {};
}

StoreAnswer RoundStore::Claim(const PollerId& who, int leaseSeconds, bool addressOnly,
                              std::optional<ClaimedNode>& claimed) {
  claimed.reset();
  if (round_ == 0) return {QString::fromUtf8(kNotJoined), true};
  QSqlDatabase db = Db();
  const bool pg = Driver() == StoreDriver::Postgres;
  QSqlQuery q(db);
  // SQLite has no row locks: the claim holds the file's write lock instead.
  if (!pg && !q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return Failure(q, Driver());
  const auto fail = [&](const QSqlQuery& failed) {
    StoreAnswer a = Failure(failed, Driver());
    if (!pg) QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return a;
  };
  // The inner SELECT picks one claimable row, from the joined round or from an unended requested
  // round with the same jobs; the CASE sorts requested rounds (0) before the joined one (1), then
  // by id. Raising the token cuts off the previous holder: a 600-second lease taken at second 1000
  // with token 5 runs to 1600, and a claim at 1601 makes the token 6, so the holder of 5 can no
  // longer renew or finish.
  QString sql = Sql(
      "UPDATE round_nodes SET state = 'leased', owner_host = ?, owner_pid = ?, lease_until = %NOW% + ?,"
      " token = token + 1, tries = tries + 1"
      " WHERE id = (SELECT id FROM round_nodes WHERE (round_id = ? OR round_id IN (SELECT id FROM rounds"
      " WHERE ended_at IS NULL AND jobs = ? AND name LIKE ?))"
      " AND ((state = 'pending' AND COALESCE(not_before, 0) <= %NOW%) OR (state = 'leased' AND lease_until < %NOW%))"
      "%FILTER% ORDER BY CASE WHEN round_id = ? THEN 1 ELSE 0 END, id LIMIT 1%LOCK%) RETURNING id, node_id, token, tries");
  sql.replace(QStringLiteral("%FILTER%"), addressOnly ? QString::fromLatin1(kAddressOnly) : QString());
  // SKIP LOCKED passes over a row another poller is claiming at this moment, so claims neither
  // wait for each other nor take the same node.
  sql.replace(QStringLiteral("%LOCK%"), pg ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString());
  q.prepare(sql);
  q.addBindValue(QString::fromStdString(who.host));
  q.addBindValue(who.pid);
  q.addBindValue(static_cast<double>(leaseSeconds));
  q.addBindValue(round_);
  q.addBindValue(jobs_);
  q.addBindValue(RequestedRoundPattern());
  q.addBindValue(round_);
  if (!q.exec()) return fail(q);
  if (q.next()) {
    ClaimedNode node;
    node.row = q.value(0).toLongLong();
    const long long nodeId = q.value(1).toLongLong();
    node.token = q.value(2).toLongLong();
    node.tries = q.value(3).toInt();
    q.finish();
    q.prepare(QStringLiteral("SELECT name, phone, address FROM nodes WHERE id = ?"));
    q.addBindValue(nodeId);
    if (!q.exec() || !q.next()) return fail(q);
    node.name = q.value(0).toString().toStdString();
    node.phone = q.value(1).toString().toStdString();
    node.address = q.value(2).toString().toStdString();
    claimed = node;
  }
  q.finish();
  // On SQLite the claim counts only once committed, so a failed COMMIT must not leave the caller a
  // node to read.
  if (!pg && !q.exec(QStringLiteral("COMMIT"))) {
    claimed.reset();
    return fail(q);
  }
  return {};
}

// A lease past its time is still renewed if nobody has claimed the node since: token and state are
// matched, lease_until is not. held is set only when the statement ran.
StoreAnswer RoundStore::Renew(const ClaimedNode& node, int leaseSeconds, bool& held) {
  QSqlQuery q(Db());
  q.prepare(Sql("UPDATE round_nodes SET lease_until = %NOW% + ? WHERE id = ? AND token = ? AND state = 'leased' "
                "RETURNING id"));
  q.addBindValue(static_cast<double>(leaseSeconds));
  q.addBindValue(node.row);
  q.addBindValue(node.token);
  if (!q.exec()) return Failure(q, Driver());
  held = q.next();
  return {};
}

StoreAnswer RoundStore::Finish(const ClaimedNode& node, const std::vector<JobReadings>& readings, bool ok,
                               const std::string& error, int retries, int backoffSeconds, NodeEnd& end) {
  const QString done = Sql(
      "UPDATE round_nodes SET state = 'done', lease_until = NULL, last_error = ?, ended_at = %NOWTEXT%"
      " WHERE id = ? AND token = ? AND state = 'leased' RETURNING state");
  // SQL reads the old row throughout, hence failures + 1 in each place. With retries 2, failures 1
  // and 2 go back to pending, and the third, 3 > 2, ends as failed.
  const QString failed = Sql(
      "UPDATE round_nodes SET failures = failures + 1,"
      " state = CASE WHEN failures + 1 > ? THEN 'failed' ELSE 'pending' END,"
      " not_before = %NOW% + ?, lease_until = NULL, last_error = ?,"
      " ended_at = CASE WHEN failures + 1 > ? THEN %NOWTEXT% ELSE NULL END"
      " WHERE id = ? AND token = ? AND state = 'leased' RETURNING state");
  QString state;
  // The check for WriteFenced: a text other than empty refuses the readings. The binds follow the
  // order of the ? marks in the chosen statement, so a change to either SQL text must be matched
  // here.
  const auto fence = [&](QSqlDatabase& db) -> QString {
    QSqlQuery q(db);
    q.prepare(ok ? done : failed);
    if (!ok) {
      q.addBindValue(retries);
      q.addBindValue(static_cast<double>(backoffSeconds));
    }
    q.addBindValue(QString::fromStdString(error));
    if (!ok) q.addBindValue(retries);
    q.addBindValue(node.row);
    q.addBindValue(node.token);
    if (!q.exec()) return StoreErrorText(q.lastError(), Driver());
    if (!q.next()) return QString::fromUtf8(kLeaseLost);
    state = q.value(0).toString();
    q.finish();
    return state == QStringLiteral("pending") ? QString() : EndRequestedRoundOf(db, Driver(), node.row);
  };
  bool refused = false;
  const QString why = store_.WriteFenced(readings, fence, refused);
  // A fence that failed on a statement error is the store's failure, not a lost lease.
  if (refused && why != QString::fromUtf8(kLeaseLost)) return {why, false};
  if (refused) {
    end = NodeEnd::Refused;
    return {why, true};
  }
  if (!why.isEmpty()) return {why, false};
  end = state == QStringLiteral("done")      ? NodeEnd::Done
        : state == QStringLiteral("failed") ? NodeEnd::Failed
                                            : NodeEnd::Pending;
  return {};
}

// Raising the token makes a late Renew or Finish of this claim match no row. failures and
// not_before stay as they are, so giving a node back costs it no retry and no wait. A row no
// longer held is left alone without an error.
StoreAnswer RoundStore::Release(const ClaimedNode& node) {
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("UPDATE round_nodes SET state = 'pending', lease_until = NULL, token = token + 1"
                           " WHERE id = ? AND token = ? AND state = 'leased'"));
  q.addBindValue(node.row);
  q.addBindValue(node.token);
  if (!q.exec()) return Failure(q, Driver());
  return {};
}

// Leased nodes count too, since a failed read or a lease that runs out can make them claimable
// again. Only the joined round is counted, not requested ones that Claim may also serve.
StoreAnswer RoundStore::Unfinished(bool addressOnly, int& count) {
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM round_nodes WHERE round_id = ? AND state IN ('pending', 'leased')") +
            (addressOnly ? QString::fromLatin1(kAddressOnly) : QString()));
  q.addBindValue(round_);
  if (!q.exec() || !q.next()) return Failure(q, Driver());
  count = q.value(0).toInt();
  return {};
}

StoreAnswer RoundStore::CountIn(const char* state, int& count) {
  QSqlQuery q(Db());
  q.prepare(QStringLiteral("SELECT COUNT(*) FROM round_nodes WHERE round_id = ? AND state = ?"));
  q.addBindValue(round_);
  q.addBindValue(QString::fromLatin1(state));
  if (!q.exec() || !q.next()) return Failure(q, Driver());
  count = q.value(0).toInt();
  return {};
}

// Check and update are one statement, and ended_at IS NULL keeps the first end time, so several
// pollers may call this repeatedly.
StoreAnswer RoundStore::NoteEnded() {
  QSqlQuery q(Db());
  q.prepare(Sql("UPDATE rounds SET ended_at = %NOWTEXT% WHERE id = ? AND ended_at IS NULL AND NOT EXISTS"
                " (SELECT 1 FROM round_nodes WHERE round_id = ? AND state IN ('pending', 'leased'))"));
  q.addBindValue(round_);
  q.addBindValue(round_);
  if (!q.exec()) return Failure(q, Driver());
  return {};
}

}  // namespace talvik::poll
