// The store keeps, beside each fetched value, whether its exchange succeeded.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "archive_fetch.h"
#include "archive_test_support.h"

namespace talvik::testing {
namespace {

// A meter that never answers the (code, item) pairs in `silent`.
void SilentOn(ArchiveBench& b, std::set<std::pair<std::uint8_t, std::uint8_t>> silent) {
  b.line.responder = [silent](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
    if (silent.count({r[2], r[3]}) != 0) return std::nullopt;
    return FakeMeterLine::Answer(r[1], r[2], r[3], r[4], 7);
  };
}

TEST(ArchiveFetch, RecordKeepsTheOutcomeOfTheExchangeBehindEachItem) {
  ArchiveBench b;
  // Item 9 real, item 5 integer and the dropped real read of item 7 fail.
  SilentOn(b, {{kCmdReadArchiveReal, 9}, {kCmdReadArchiveInteger, 5}, {kCmdReadArchiveReal, 7}});
  FetchArchiveRecord(b.link, ArchiveKind::Hourly, 1103020500u, 3, true, b.store);
  const ArchiveRecord& r = b.store.records[3];
  for (int item = 0; item < ArchiveRecord::kItemCount; ++item) {
    EXPECT_EQ(r.ok[static_cast<std::size_t>(item)], item != 9 && item != 5) << item;
  }
  EXPECT_TRUE(r.wordOk);
  EXPECT_EQ(r.failedExchanges, 3);
  EXPECT_EQ(b.link.counters.timeouts, 3);

  // A fetch again of the same slot with every answer good clears the marks.
  SilentOn(b, {});
  FetchArchiveRecord(b.link, ArchiveKind::Hourly, 1103020500u, 3, true, b.store);
  EXPECT_EQ(r.failedExchanges, 0);
  EXPECT_TRUE(r.ok[9] && r.ok[5]);
}

TEST(ArchiveFetch, SnapshotKeepsTheOutcomeOfEachIntegrator) {
  ArchiveBench b;
  SilentOn(b, {{kCmdReadArchiveInteger, 2}});
  FetchIntegratorSnapshot(b.link, 1103022300u, 4, b.store);
  const IntegratorSnapshot& s = b.store.snapshots[4];
  for (int item = 0; item < IntegratorSnapshot::kItemCount; ++item) {
    EXPECT_EQ(s.ok[static_cast<std::size_t>(item)], item != 2) << item;
  }
  EXPECT_EQ(s.failedExchanges, 1);
  EXPECT_EQ(s.items[2], 16843009.0);  // the fill, kept as the report prints it
}

}  // namespace
}  // namespace talvik::testing
