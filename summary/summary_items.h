#pragma once
// The items of a snapshot and of a daily record the summary reads, by their
// names in ArchiveItem (a snapshot's nine items are the record's first nine).
#include "archive_columns.h"
#include "archive_store.h"
#include "report_parts.h"

namespace talvik::summary {

using archive_report::kTicksPerHour;  // the time items' unit

constexpr int Item(ArchiveItem item) { return static_cast<int>(Index(item)); }

inline constexpr int kMassItems[4] = {Item(ArchiveItem::M1), Item(ArchiveItem::M2), Item(ArchiveItem::M3),
                                      Item(ArchiveItem::M4)};
inline constexpr int kHeatItems[2] = {Item(ArchiveItem::W1), Item(ArchiveItem::W2)};   // Q1, Q2 in a snapshot
inline constexpr int kHoursItems[2] = {Item(ArchiveItem::B1), Item(ArchiveItem::B2)};  // the systems' working hours
inline constexpr int kTcItem = Item(ArchiveItem::Tc);                                  // mains hours
inline constexpr int kTimeItems[3] = {kHoursItems[0], kHoursItems[1], kTcItem};
static_assert(kTcItem == IntegratorSnapshot::kItemCount - 1);

}  // namespace talvik::summary
