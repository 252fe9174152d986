// The one table of the archive columns: every item of a record is shown
// once, and the slots are those of the report's cells.
#include <gtest/gtest.h>

#include <set>

#include "archive_columns.h"
#include "archive_store.h"

namespace talvik {
namespace {

TEST(ArchiveColumns, EveryItemOfARecordIsOneColumn) {
  std::set<std::size_t> items;
  for (const ArchiveColumn& c : kArchiveColumns) items.insert(Index(c.item));
  EXPECT_EQ(items.size(), static_cast<std::size_t>(ArchiveRecord::kItemCount));
  EXPECT_EQ(*items.rbegin(), static_cast<std::size_t>(ArchiveRecord::kItemCount - 1));
}

TEST(ArchiveColumns, ValueCellsUseEachSlotOnceAndTheTimeCellsNone) {
  std::set<int> slots;
  for (int k = 0; k < kValueColumns; ++k) slots.insert(kArchiveColumns[static_cast<std::size_t>(k)].slot);
  // Slots 4-17 of ColumnFormat: temperatures, pressures, flows, heat.
  EXPECT_EQ(slots, (std::set<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  for (std::size_t k = kValueColumns; k < kArchiveColumns.size(); ++k) {
    EXPECT_EQ(kArchiveColumns[k].slot, kTimeColumn);
    EXPECT_EQ(kArchiveColumns[k].unit, ColumnUnit::Hours);
  }
  EXPECT_EQ(kArchiveColumns[kValueColumns].item, ArchiveItem::B1);
  EXPECT_EQ(kArchiveColumns[kValueColumns + 1].item, ArchiveItem::B2);
  EXPECT_EQ(kArchiveColumns[kValueColumns + 2].item, ArchiveItem::Tc);
}

}  // namespace
}  // namespace talvik
