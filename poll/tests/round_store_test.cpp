// The round's rows on both databases: claims never hand one node out twice,
// a lease that ran out is taken over and fences the old owner off, failed
// nodes come back for their retries and then stay failed.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QThread>

#include <set>

#include "node_import.h"
#include "round_status.h"
#include "round_store.h"
#include "store_test_support.h"

namespace talvik::poll {
namespace {

using talvik::testing::Backend;
using talvik::testing::PgCluster;

// Slot n holds node n, counted from 1, so Directory(3) fills indexes 1 to 3 with "Узел 1" to "Узел
// 3" and ports 4001 to 4003. Index 0 is left as the type makes it.
NodeDirectory Directory(int count, const std::string& stem = "Узел ") {
  NodeDirectory d;
  d.count = count;
  for (int n = 1; n <= count; ++n) {
    d.names[static_cast<std::size_t>(n)] = stem + std::to_string(n);
    d.addresses[static_cast<std::size_t>(n)] = "127.0.0.1:" + std::to_string(4000 + n);
  }
  return d;
}

// One identification's readings of the meter with this serial.
JobReadings Identification(const std::string& serial, const std::string& node) {
  JobReadings r;
  r.job = StoredJob::Identification;
  r.serialOk = true;
  r.serial = serial;
  r.node = node;
  r.line = "TCP 127.0.0.1:4001";
  r.started = r.ended = r.picked = PcDateTime{2026, 12, 1, 3, 0, 0};
  r.values.push_back({ValueBank::Parameter, 0, 4321.0, true});
  return r;
}

// Gives -1 when the query fails or has no row, so a broken statement cannot pass for the zero that
// some tests expect.
int Count(ReadingStore& store, const QString& sql) {
  QSqlQuery q(store.Database());
  if (!q.exec(sql) || !q.next()) return -1;
  return q.value(0).toInt();
}

class RoundStoreTest : public talvik::testing::FreshStoreTest {};

TEST_P(RoundStoreTest, EveryNodeIsClaimedOnceAndTheRoundEndsWhenAllAreDone) {
  ASSERT_TRUE(ImportNodes(*store_, {Directory(3)}).error.isEmpty());
  RoundStore a(*store_);
  ASSERT_TRUE(a.Join(QStringLiteral("2026-12-02"), QStringLiteral("identification")).Ok());
  // A second poller over a connection of its own joins the same round.
  ReadingStore other(where_);
  ASSERT_TRUE(other.Open().isEmpty());
  RoundStore b(other);
  ASSERT_TRUE(b.Join(QStringLiteral("2026-12-02"), QStringLiteral("identification")).Ok());

  std::set<std::string> names;
  std::vector<ClaimedNode> held;
  // Even turns go through a as host-0, odd ones through b as host-1. Turns 0 and 2 therefore take
  // two nodes for host-0 and turn 1 takes one for host-1, the split the summary is checked for
  // below. Turn 3 must come back empty on b, although b itself holds only one node.
  for (int i = 0; i < 4; ++i) {
    std::optional<ClaimedNode> c;
    RoundStore& who = i % 2 == 0 ? a : b;
    ASSERT_TRUE(who.Claim({"host-" + std::to_string(i % 2), 100 + i % 2}, 60, false, c).Ok());
    if (i == 3) {
      EXPECT_FALSE(c) << "three nodes, a fourth claim";
      break;
    }
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tries, 1);
    EXPECT_EQ(c->token, 1);
    names.insert(c->name);
    held.push_back(*c);
  }
  EXPECT_EQ(names, (std::set<std::string>{"Узел 1", "Узел 2", "Узел 3"}));
  // A claimed node still counts as unfinished. A poller that finds nothing to claim must not take
  // the round for ended while others hold leases.
  int open = 0;
  ASSERT_TRUE(a.Unfinished(false, open).Ok());
  EXPECT_EQ(open, 3);
  const auto summary = RoundSummaries(*store_);
  ASSERT_EQ(summary.rows.size(), 1u);
  EXPECT_EQ(summary.rows[0].leased, 3);
  EXPECT_EQ(summary.rows[0].leasedByHost, (std::map<std::string, int>{{"host-0", 2}, {"host-1", 1}}));

  for (std::size_t i = 0; i < held.size(); ++i) {
    NodeEnd end{};
    // All three are finished through a, also the one claimed through b: what counts is the claim
    // handed in, not the object that made it. The serials 501 to 503 differ, so the nodes do not
    // share a meter.
    ASSERT_TRUE(a.Finish(held[i], {Identification(std::to_string(501 + i), held[i].name)}, true, {}, 2, 0, end).Ok());
    EXPECT_EQ(end, NodeEnd::Done);
  }
  // Asked over the second connection, which sees only what a has committed.
  ASSERT_TRUE(b.Unfinished(false, open).Ok());
  EXPECT_EQ(open, 0);
  ASSERT_TRUE(b.NoteEnded().Ok());
  const auto after = RoundSummaries(*store_);
  ASSERT_EQ(after.rows.size(), 1u);
  EXPECT_EQ(after.rows[0].total, 3);
  EXPECT_EQ(after.rows[0].done, 3);
  EXPECT_FALSE(after.rows[0].ended.empty());
  EXPECT_EQ(Count(*store_, QStringLiteral("SELECT COUNT(*) FROM jobs WHERE kind = 'identification'")), 3);
}

TEST_P(RoundStoreTest, AnOwnerWhoseLeaseRanOutAndWasTakenOverCannotStore) {
  ASSERT_TRUE(ImportNodes(*store_, {Directory(1)}).error.isEmpty());
  RoundStore a(*store_);
  ASSERT_TRUE(a.Join(QStringLiteral("r"), QStringLiteral("identification")).Ok());
  std::optional<ClaimedNode> first, none, second;
  // A lease of one second. The claim right after it must find the node still held, so nothing slow
  // may come between the two.
  ASSERT_TRUE(a.Claim({"paused", 1}, 1, false, first).Ok());
  ASSERT_TRUE(first);
  ASSERT_TRUE(a.Claim({"other", 2}, 1, false, none).Ok());
  EXPECT_FALSE(none) << "the lease still runs";
  // Longer than the one-second lease, with half a second to spare.
  QThread::msleep(1500);
  ASSERT_TRUE(a.Claim({"other", 2}, 30, false, second).Ok());
  ASSERT_TRUE(second) << "an expired lease is taken over";
  EXPECT_EQ(second->row, first->row);
  // The row is the same for both owners; only the token, one higher after the takeover, tells them
  // apart. The lapsed claim has also used up a try, hence 2 tries without any reported failure.
  EXPECT_EQ(second->token, first->token + 1);
  EXPECT_EQ(second->tries, 2);

  // Starts as true so that Renew has to clear it. The call itself still succeeds: a lost lease is
  // an answer, not a database error.
  bool held = true;
  ASSERT_TRUE(a.Renew(*first, 30, held).Ok());
  EXPECT_FALSE(held);
  NodeEnd end{};
  // The old owner comes back with complete readings, the worst moment for a stale write. The
  // refusal has to come with no job and no meter left behind, which the two counts below check.
  const StoreAnswer late = a.Finish(*first, {Identification("777", first->name)}, true, {}, 2, 0, end);
  EXPECT_TRUE(late.refused);
  EXPECT_EQ(late.error.toStdString(), kLeaseLost);
  EXPECT_EQ(end, NodeEnd::Refused);
  EXPECT_EQ(Count(*store_, QStringLiteral("SELECT COUNT(*) FROM jobs")), 0) << "nothing of the old owner stored";
  EXPECT_EQ(Count(*store_, QStringLiteral("SELECT COUNT(*) FROM meters")), 0);

  // The same serial now goes in through the current claim, so the refused attempt has left nothing
  // that blocks the rightful owner.
  ASSERT_TRUE(a.Finish(*second, {Identification("777", second->name)}, true, {}, 2, 0, end).Ok());
  EXPECT_EQ(end, NodeEnd::Done);
  EXPECT_EQ(Count(*store_, QStringLiteral("SELECT COUNT(*) FROM jobs")), 1);
}

TEST_P(RoundStoreTest, AFailedNodeComesBackForItsRetriesAfterItsBackOffThenStaysFailed) {
  ASSERT_TRUE(ImportNodes(*store_, {Directory(1)}).error.isEmpty());
  RoundStore a(*store_);
  ASSERT_TRUE(a.Join(QStringLiteral("r"), QStringLiteral("identification")).Ok());
  // One retry means two tries in all: the first failure gives Pending, the second gives Failed.
  const int retries = 1;
  std::optional<ClaimedNode> c;
  ASSERT_TRUE(a.Claim({"h", 1}, 60, false, c).Ok());
  ASSERT_TRUE(c);
  NodeEnd end{};
  ASSERT_TRUE(a.Finish(*c, {}, false, "нет связи", retries, 1, end).Ok());
  EXPECT_EQ(end, NodeEnd::Pending);
  // The variable still holds the first claim, so this also checks that an empty answer clears it.
  ASSERT_TRUE(a.Claim({"h", 1}, 60, false, c).Ok());
  EXPECT_FALSE(c) << "inside its back-off";
  int open = 0;
  // A node waiting out its back-off keeps the round open, though nobody can claim it at the
  // moment.
  ASSERT_TRUE(a.Unfinished(false, open).Ok());
  EXPECT_EQ(open, 1);
  // Outlasts the back-off of 1 given to Finish above.
  QThread::msleep(1300);
  ASSERT_TRUE(a.Claim({"h", 1}, 60, false, c).Ok());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->tries, 2);
  // With a back-off of 0 the empty claim that follows can only come from the failed state, not
  // from a wait.
  ASSERT_TRUE(a.Finish(*c, {}, false, "нет связи снова", retries, 0, end).Ok());
  EXPECT_EQ(end, NodeEnd::Failed);
  ASSERT_TRUE(a.Claim({"h", 1}, 60, false, c).Ok());
  EXPECT_FALSE(c);
  int failed = 0;
  ASSERT_TRUE(a.CountIn("failed", failed).Ok());
  EXPECT_EQ(failed, 1);
  const auto nodes = RoundNodes(*store_, QStringLiteral("r"));
  ASSERT_EQ(nodes.rows.size(), 1u);
  EXPECT_EQ(nodes.rows[0].state, "failed");
  EXPECT_EQ(nodes.rows[0].tries, 2);
  EXPECT_EQ(nodes.rows[0].failures, 2);
  EXPECT_EQ(nodes.rows[0].lastError, "нет связи снова");
}

TEST_P(RoundStoreTest, AReleasedNodeIsPendingAtOnceAndItsOldClaimCannotStore) {
  ASSERT_TRUE(ImportNodes(*store_, {Directory(1)}).error.isEmpty());
  RoundStore a(*store_);
  ASSERT_TRUE(a.Join(QStringLiteral("r"), QStringLiteral("identification")).Ok());
  std::optional<ClaimedNode> c, again;
  // The lease of 600 is far longer than the test runs, so the second claim can succeed only
  // because of the release.
  ASSERT_TRUE(a.Claim({"h", 1}, 600, false, c).Ok());
  ASSERT_TRUE(a.Release(*c).Ok());
  ASSERT_TRUE(a.Claim({"h2", 2}, 600, false, again).Ok());
  ASSERT_TRUE(again);
  NodeEnd end{};
  // Even a finish without readings is refused: the claim went stale when the node was released and
  // claimed anew.
  EXPECT_TRUE(a.Finish(*c, {}, true, {}, 2, 0, end).refused);
}

TEST_P(RoundStoreTest, ALaterPollerWithOtherJobsOrAStoreWithoutNodesIsRefused) {
  RoundStore a(*store_);
  // Joined before any import, so there is nothing to poll. The same object joins normally once
  // nodes are there.
  const StoreAnswer empty = a.Join(QStringLiteral("r"), QStringLiteral("identification"));
  EXPECT_TRUE(empty.refused);
  EXPECT_EQ(empty.error.toStdString(), "в базе нет действующих узлов: сначала talvarc-cli nodes import");
  ASSERT_TRUE(ImportNodes(*store_, {Directory(2)}).error.isEmpty());
  // The first successful join fixes the jobs of round "r". A later one that gives another list is
  // refused, and the message quotes the stored list first and the new one second.
  ASSERT_TRUE(a.Join(QStringLiteral("r"), QStringLiteral("identification daily=2026-11")).Ok());
  RoundStore b(*store_);
  const StoreAnswer other = b.Join(QStringLiteral("r"), QStringLiteral("identification monthly=2026-11"));
  EXPECT_TRUE(other.refused);
  EXPECT_EQ(other.error.toStdString(),
            "обход \"r\" начат с другими заданиями (identification daily=2026-11), а этот опрос задает: "
            "identification monthly=2026-11; задайте те же задания или другое имя обхода");
}

TEST_P(RoundStoreTest, ALineWithoutASerialPortClaimsOnlyNodesWithAnAddress) {
  NodeDirectory d = Directory(2);
  // Node 1 keeps only a phone number and node 2 only an address, so the claims show which of them
  // the flag lets through.
  d.addresses[1].clear();
  d.phones[1] = "ATD100";
  ASSERT_TRUE(ImportNodes(*store_, {d}).error.isEmpty());
  RoundStore a(*store_);
  ASSERT_TRUE(a.Join(QStringLiteral("r"), QStringLiteral("identification")).Ok());
  std::optional<ClaimedNode> c, none;
  ASSERT_TRUE(a.Claim({"h", 1}, 60, true, c).Ok());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "Узел 2");
  ASSERT_TRUE(a.Claim({"h", 1}, 60, true, none).Ok());
  EXPECT_FALSE(none);
  int open = 0;
  // The same flag narrows the count: 1 for a line that reaches addresses only, 2 for the whole
  // round. Such a line can run out of work while the round is still open.
  ASSERT_TRUE(a.Unfinished(true, open).Ok());
  EXPECT_EQ(open, 1);
  ASSERT_TRUE(a.Unfinished(false, open).Ok());
  EXPECT_EQ(open, 2);
}

// Runs every test above once on SQLite and once on PostgreSQL, since claims and leases must behave
// alike on both.
INSTANTIATE_TEST_SUITE_P(Both, RoundStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         talvik::testing::BackendName);

}  // namespace
}  // namespace talvik::poll
