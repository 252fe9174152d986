// A poll of one node asked for between rounds: a round of its own that the
// next poller with the same job list claims first, once, and that ends with
// its node; on both databases.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "node_import.h"
#include "poll_request.h"
#include "round_status.h"
#include "round_store.h"
#include "store_test_support.h"

namespace talvik::poll {
namespace {

using talvik::testing::Backend;
using talvik::testing::PgCluster;

NodeDirectory ThreeNodes() {
  NodeDirectory d;
  d.count = 3;
  for (int n = 1; n <= 3; ++n) {
    d.names[static_cast<std::size_t>(n)] = "Узел " + std::to_string(n);
    d.addresses[static_cast<std::size_t>(n)] = "127.0.0.1:" + std::to_string(4000 + n);
  }
  return d;
}

class PollRequestTest : public talvik::testing::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    if (!Ready()) return;
    ASSERT_TRUE(ImportNodes(*store_, {ThreeNodes()}).error.isEmpty());
  }
};

TEST_P(PollRequestTest, TheNextPollerWithTheJobListTakesTheAskedNodeFirstAndTheRequestEndsWithIt) {
  RequestedPoll asked;
  // No round ran yet: no job list to ask with.
  const StoreAnswer early = RequestNodePoll(*store_, "Узел 3", "anna", "2026-12-02 10:00:00", asked);
  EXPECT_TRUE(early.refused);
  EXPECT_EQ(early.error.toStdString(),
            "ни одного обхода еще не было, задания для опроса неизвестны: сначала talvarc-cli poll --round ИМЯ");

  // The night's round ran and ended.
  RoundStore night(*store_);
  ASSERT_TRUE(night.Join(QStringLiteral("2026-12-01"), QStringLiteral("identification daily=2026-11")).Ok());
  for (int i = 0; i < 3; ++i) {
    std::optional<ClaimedNode> c;
    ASSERT_TRUE(night.Claim({"h", 1}, 60, false, c).Ok());
    ASSERT_TRUE(c);
    NodeEnd end{};
    ASSERT_TRUE(night.Finish(*c, {}, true, {}, 0, 0, end).Ok());
  }
  ASSERT_TRUE(night.NoteEnded().Ok());

  EXPECT_TRUE(RequestNodePoll(*store_, "Узел 9", "anna", "2026-12-02 10:00:00", asked).refused);
  ASSERT_TRUE(RequestNodePoll(*store_, "Узел 3", "anna", "2026-12-02 10:00:00", asked).Ok());
  EXPECT_FALSE(asked.already);
  EXPECT_EQ(asked.round, "по запросу: Узел 3, 2026-12-02 10:00:00, anna");
  EXPECT_EQ(asked.jobs, "identification daily=2026-11");
  // Asked again before any poller came: the same request, no second round.
  RequestedPoll again;
  ASSERT_TRUE(RequestNodePoll(*store_, "Узел 3", "vera", "2026-12-02 10:01:00", again).Ok());
  EXPECT_TRUE(again.already);
  EXPECT_EQ(again.round, asked.round);

  // A poller with another job list leaves it; the next one with the list
  // claims it before the nodes of its own round, and only once.
  RoundStore other(*store_);
  ASSERT_TRUE(other.Join(QStringLiteral("month"), QStringLiteral("monthly=2026-11")).Ok());
  std::optional<ClaimedNode> c;
  ASSERT_TRUE(other.Claim({"h", 2}, 60, false, c).Ok());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "Узел 1");
  ASSERT_TRUE(other.Release(*c).Ok());

  RoundStore next(*store_);
  ASSERT_TRUE(next.Join(QStringLiteral("2026-12-02"), QStringLiteral("identification daily=2026-11")).Ok());
  ASSERT_TRUE(next.Claim({"h", 3}, 60, false, c).Ok());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "Узел 3");
  const ClaimedNode askedNode = *c;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(next.Claim({"h", 3}, 60, false, c).Ok());
    ASSERT_TRUE(c);
    names.push_back(c->name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Узел 1", "Узел 2", "Узел 3"}));  // its own round's three
  ASSERT_TRUE(next.Claim({"h", 3}, 60, false, c).Ok());
  EXPECT_FALSE(c);

  // The request's round ends with its node, not with the poller's round.
  auto ended = [&](const std::string& name) {
    for (const RoundSummary& r : RoundSummaries(*store_).rows)
      if (r.name == name) return !r.ended.empty();
    ADD_FAILURE() << "no round " << name;
    return false;
  };
  EXPECT_FALSE(ended(asked.round));
  NodeEnd end{};
  ASSERT_TRUE(next.Finish(askedNode, {}, true, {}, 0, 0, end).Ok());
  EXPECT_EQ(end, NodeEnd::Done);
  EXPECT_TRUE(ended(asked.round));
  EXPECT_FALSE(ended("2026-12-02"));
  // Done: a new request is a new round.
  ASSERT_TRUE(RequestNodePoll(*store_, "Узел 3", "anna", "2026-12-02 11:00:00", again).Ok());
  EXPECT_FALSE(again.already);

  std::vector<std::string> pollable;
  ASSERT_TRUE(PollableNodes(*store_, pollable).Ok());
  EXPECT_EQ(pollable, (std::vector<std::string>{"Узел 1", "Узел 2", "Узел 3"}));
}

INSTANTIATE_TEST_SUITE_P(Both, PollRequestTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         talvik::testing::BackendName);

}  // namespace
}  // namespace talvik::poll
