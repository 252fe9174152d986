// The pieces of a run over many lines: the shard hash, the base names of one
// run, the queue that hands nodes to lines running at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base_names.h"
#include "fleet_queue.h"
#include "shard.h"

namespace talvik::poll {
namespace {

TEST(ShardTest, TheHashIsFnv1aOfTheUtf8Bytes) {
  // The published test vectors of 32-bit FNV-1a.
  EXPECT_EQ(NodeNameHash(""), 0x811c9dc5u);
  EXPECT_EQ(NodeNameHash("a"), 0xe40c292cu);
  EXPECT_EQ(NodeNameHash("foobar"), 0xbf9cf968u);
  // A Cyrillic name hashes its UTF-8 bytes, not code page 1251: "Д" is D0 94.
  const std::uint32_t d = (((0x811c9dc5u ^ 0xD0u) * 16777619u) ^ 0x94u) * 16777619u;
  EXPECT_EQ(NodeNameHash("Д"), d);
}

TEST(ShardTest, ThreeShardsTakeEveryNodeExactlyOnce) {
  NodeDirectory dir;
  dir.count = 60;
  for (int n = 1; n <= dir.count; ++n) dir.names[static_cast<std::size_t>(n)] = "Котельная " + std::to_string(n);
  std::map<int, int> seen;
  for (int k = 1; k <= 3; ++k) {
    const std::vector<int> part = ShardNodes(dir, ShardSpec{k, 3});
    EXPECT_GT(part.size(), 5u) << k;  // the hash spreads them
    for (int n : part) ++seen[n];
  }
  ASSERT_EQ(seen.size(), 60u);
  for (const auto& [node, times] : seen) EXPECT_EQ(times, 1) << node;
  EXPECT_EQ(ShardNodes(dir, ShardSpec{1, 1}).size(), 60u);
}

TEST(BaseNamesTest, TheSecondNodeOfABaseNameGetsItsNumber) {
  BaseNameRegistry names;
  EXPECT_EQ(names.Claim("40123D2011_04_08_14_05", 1), "40123D2011_04_08_14_05");
  EXPECT_EQ(names.Claim("40123D2011_04_08_14_05", 3), "40123D2011_04_08_14_05_u3");
  EXPECT_EQ(names.Claim("40123D2011_04_08_14_05", 1), "40123D2011_04_08_14_05");  // its retry
  EXPECT_EQ(names.Claim("40123D2011_04_08_14_05", 3), "40123D2011_04_08_14_05_u3");
  EXPECT_EQ(names.Claim("0D2011_04_08_14_05", 3), "0D2011_04_08_14_05");
  EXPECT_EQ(names.Claim("40123D2011_04_08_14_06", 2), "40123D2011_04_08_14_06");
}

// Lines as threads that take nodes from the queue; a node fails as the
// table says. Checks that no node is ever on two lines at once, each node
// has one first turn, a failed node exactly one retry and only after every
// first turn was handed out.
TEST(FleetQueueTest, LinesAtOnceReadEveryNodeOnceAndRetryTheFailedOnesAtTheEnd) {
  constexpr int kNodes = 40, kLines = 4;
  std::vector<int> nodes;
  for (int n = 1; n <= kNodes; ++n) nodes.push_back(n);
  const auto failsFirst = [](int n) { return n % 7 == 0; };   // fail once, then read
  const auto failsAlways = [](int n) { return n == 13; };
  FleetQueue queue(nodes, [] { return false; });

  std::mutex m;
  std::set<int> onLine;
  std::map<int, std::vector<int>> attempts;
  int firstTurnsHanded = 0;
  bool retryBeforeAllFirst = false;
  bool twiceAtOnce = false;
  std::vector<std::thread> lines;
  for (int l = 0; l < kLines; ++l)
    lines.emplace_back([&, l] {
      while (const auto task = queue.Take([](int) { return true; })) {
        {
          std::lock_guard lock(m);
          if (!onLine.insert(task->node).second) twiceAtOnce = true;
          attempts[task->node].push_back(task->attempt);
          if (task->attempt == 1) ++firstTurnsHanded;
          else if (firstTurnsHanded < kNodes) retryBeforeAllFirst = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + (task->node * 3 + l) % 5));
        const bool failed = failsAlways(task->node) || (failsFirst(task->node) && task->attempt == 1);
        {
          std::lock_guard lock(m);
          onLine.erase(task->node);
        }
        queue.Done(*task, failed);
      }
    });
  for (auto& t : lines) t.join();
  EXPECT_FALSE(twiceAtOnce);
  EXPECT_FALSE(retryBeforeAllFirst);
  ASSERT_EQ(attempts.size(), std::size_t{kNodes});
  for (const auto& [node, tries] : attempts) {
    const bool retried = failsFirst(node) || failsAlways(node);
    const std::vector<int> expected = retried ? std::vector<int>{1, 2} : std::vector<int>{1};
    EXPECT_EQ(tries, expected) << node;
  }
}

TEST(FleetQueueTest, ALineOnlyTakesTheNodesItCanServeAndEveryWaitEndsOnAStop) {
  std::atomic<bool> stop{false};
  FleetQueue queue({1, 2, 3}, [&stop] { return stop.load(); });
  const auto odd = [](int n) { return n % 2 == 1; };
  const auto first = queue.Take(odd);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->node, 1);
  const auto second = queue.Take(odd);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->node, 3);
  // Node 1 is still out and may come back for its retry: the line waits, until the stop.
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(queue.Take(odd));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  stopper.join();
}

TEST(FleetQueueTest, HaltHandsOutNothingMore) {
  FleetQueue queue({1, 2, 3}, nullptr);
  const auto any = [](int) { return true; };
  const auto t = queue.Take(any);
  ASSERT_TRUE(t);
  queue.Halt();
  queue.Done(*t, true);
  EXPECT_FALSE(queue.Take(any));
}

}  // namespace
}  // namespace talvik::poll
