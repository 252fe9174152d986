#pragma once
// The items of an archive record by name, and the one table of the columns
// the three archive reports print, in their order: which item each shows,
// its ColumnFormat slot, its name in the CSV copy and the charts, what it
// measures, and which chart draws it. The report cells, the CSV copy and the
// chart points all read this table, so a column is one row here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace talvik {

// The meter's items of one archive record (ArchiveRecord::items). In a volume
// archive items 0-3 are the volumes G1-G4 instead of the masses. W1 and W2
// are the heat per hour, B1, B2 and Tc the time counters in 1/10000 hour.
enum class ArchiveItem : std::uint8_t {
  M1 = 0, M2 = 1, M3 = 2, M4 = 3,
  W1 = 4, B1 = 5, W2 = 6, B2 = 7, Tc = 8,
  T1 = 9, T2 = 10, T3 = 11, T4 = 12,
  P1 = 13, P2 = 14, P3 = 15, P4 = 16,
};
constexpr std::size_t Index(ArchiveItem item) { return static_cast<std::size_t>(item); }
// The four channels' masses (volumes), channel 1 first.
inline constexpr std::array<ArchiveItem, 4> kChannelItems{ArchiveItem::M1, ArchiveItem::M2, ArchiveItem::M3,
                                                          ArchiveItem::M4};

// What a column measures; its unit follows (flows per the archive's kind,
// heat per the meter's energy unit).
enum class ColumnUnit { Flow, Temperature, Pressure, Heat, Hours };

// The three chart panels.
enum class ChartQuantity { Temperature, Flow, Heat };

// A time column shows hours with the row's time width instead of a slot.
inline constexpr int kTimeColumn = -1;

struct ArchiveColumn {
  ArchiveItem item;
  int slot;                // ColumnFormat slot, or kTimeColumn
  const char* massName;    // CSV and chart name in a mass archive
  const char* volumeName;  // the same in a volume archive
  ColumnUnit unit;
  std::optional<ChartQuantity> chart;  // the panel that draws it, if one does
};

// M1-M4 (or G1-G4), T1-T4, P1-P4, W1, W2, then the time cells B1, B2, Tc.
inline constexpr std::array<ArchiveColumn, 17> kArchiveColumns{{
    {ArchiveItem::M1, 12, "M1", "G1", ColumnUnit::Flow, ChartQuantity::Flow},
    {ArchiveItem::M2, 13, "M2", "G2", ColumnUnit::Flow, ChartQuantity::Flow},
    {ArchiveItem::M3, 14, "M3", "G3", ColumnUnit::Flow, std::nullopt},
    {ArchiveItem::M4, 15, "M4", "G4", ColumnUnit::Flow, std::nullopt},
    {ArchiveItem::T1, 4, "T1", "T1", ColumnUnit::Temperature, ChartQuantity::Temperature},
    {ArchiveItem::T2, 5, "T2", "T2", ColumnUnit::Temperature, ChartQuantity::Temperature},
    {ArchiveItem::T3, 6, "T3", "T3", ColumnUnit::Temperature, ChartQuantity::Temperature},
    {ArchiveItem::T4, 7, "T4", "T4", ColumnUnit::Temperature, std::nullopt},
    {ArchiveItem::P1, 8, "P1", "P1", ColumnUnit::Pressure, std::nullopt},
    {ArchiveItem::P2, 9, "P2", "P2", ColumnUnit::Pressure, std::nullopt},
    {ArchiveItem::P3, 10, "P3", "P3", ColumnUnit::Pressure, std::nullopt},
    {ArchiveItem::P4, 11, "P4", "P4", ColumnUnit::Pressure, std::nullopt},
    {ArchiveItem::W1, 16, "W1", "W1", ColumnUnit::Heat, ChartQuantity::Heat},
    {ArchiveItem::W2, 17, "W2", "W2", ColumnUnit::Heat, ChartQuantity::Heat},
    {ArchiveItem::B1, kTimeColumn, "B1", "B1", ColumnUnit::Hours, std::nullopt},
    {ArchiveItem::B2, kTimeColumn, "B2", "B2", ColumnUnit::Hours, std::nullopt},
    {ArchiveItem::Tc, kTimeColumn, "Tc", "Tc", ColumnUnit::Hours, std::nullopt},
}};
// The names above are the ones programs read (the CSV copies, the JSON, the
// charts): Latin letters only, so "Tc" is found beside "B1"; the reports'
// own headings keep their letters ("Тс").

// The column of an item; every item has one.
constexpr const ArchiveColumn& ColumnOf(ArchiveItem item) {
  for (const ArchiveColumn& c : kArchiveColumns)
    if (c.item == item) return c;
  return kArchiveColumns.front();  // not reached
}
constexpr bool EveryItemHasOneColumn() {
  for (std::size_t i = 0; i < kArchiveColumns.size(); ++i) {
    int found = 0;
    for (const ArchiveColumn& c : kArchiveColumns) found += Index(c.item) == i ? 1 : 0;
    if (found != 1) return false;
  }
  return true;
}
static_assert(EveryItemHasOneColumn());

// The first kValueColumns columns are the value cells, the rest time cells.
inline constexpr int kValueColumns = 14;
static_assert(kArchiveColumns[kValueColumns - 1].slot != kTimeColumn && kArchiveColumns[kValueColumns].slot == kTimeColumn);

}  // namespace talvik
