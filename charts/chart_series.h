#pragma once
// The points of the archive charts, taken from the store exactly as the
// report printed them: each value is the number of its report cell (same
// item, same ColumnFormat decimals, same time scaling), and a value whose
// exchange failed is a gap. No Qt: the chart window only draws these.
#include <array>
#include <string>
#include <vector>

#include "archive_columns.h"
#include "archive_store.h"
#include "column_format.h"
#include "meter_values.h"

namespace talvik {

enum class ChartArchive { Hourly, Daily, Monthly };

// One value cell of a report row. text is the cell's number without its
// padding, with the report's decimal separator; value is that number.
// drawn: its exchange succeeded and the number is finite.
struct ChartCell {
  double value = 0.0;
  std::string text;
  bool drawn = false;
};

// The 17 cells of a row, in the report's order (kArchiveColumns): M1-M4 (or
// G1-G4), T1-T4, P1-P4, W1, W2, then B1, B2, Tc in hours.
inline constexpr int kChartCellCount = static_cast<int>(kArchiveColumns.size());
std::array<ChartCell, kChartCellCount> ChartRowCells(const ArchiveRecord& record, const ColumnFormat& format,
                                                     char separator);

// A column's unit as the report's headings give it: "т/ч" or "м3/ч", "°C",
// "МПа", the energy unit per hour ("Гкал/ч"), "ч".
std::string ColumnUnitText(ColumnUnit unit, bool volume, const std::string& energyUnit);

// Cell numbers (into ChartRowCells) that the charts draw.
inline constexpr int kCellFlow1 = 0;
inline constexpr int kCellFlow2 = 1;
inline constexpr int kCellT1 = 4;
inline constexpr int kCellT2 = 5;
inline constexpr int kCellT3 = 6;
inline constexpr int kCellW1 = 12;
inline constexpr int kCellW2 = 13;
static_assert(kArchiveColumns[kCellFlow1].item == ArchiveItem::M1 && kArchiveColumns[kCellFlow2].item == ArchiveItem::M2 &&
              kArchiveColumns[kCellT1].item == ArchiveItem::T1 && kArchiveColumns[kCellT2].item == ArchiveItem::T2 &&
              kArchiveColumns[kCellT3].item == ArchiveItem::T3 && kArchiveColumns[kCellW1].item == ArchiveItem::W1 &&
              kArchiveColumns[kCellW2].item == ArchiveItem::W2);

struct ChartPoint {
  int x = 0;  // hour 0-23 or day 1-N
  ChartCell cell;
};

struct ChartLine {
  int cell = 0;  // which report cell it follows
  std::vector<ChartPoint> points;
};

struct ChartPanel {
  ChartQuantity quantity = ChartQuantity::Temperature;
  std::vector<ChartLine> lines;
  // True when not one point of any line can be drawn.
  bool AllFailed() const;
};

// An hour or day whose record carries abnormal-situation bits (its word
// read successfully); flags are the report's labels without their blanks,
// in the report's order, empty when only unlabelled bits are set.
struct ChartMark {
  int x = 0;
  std::vector<std::string> flags;
};

struct ArchiveChartData {
  ChartArchive archive = ChartArchive::Hourly;
  bool volume = false;     // items 0-3 are volumes (м3/ч), else masses (т/ч)
  std::string energyUnit;  // EnergyUnit's text, as the report prints it
  int firstX = 0;
  int lastX = 23;
  std::array<ChartPanel, 3> panels;  // temperatures, flows, heat; empty for the monthly record
  std::vector<ChartMark> marks;
  // The monthly job's one record (slot 23) as its report row, and the
  // reporting day that labels it; its mark, if any, has x 23.
  std::array<ChartCell, kChartCellCount> monthCells{};
  int reportingDay = 0;
};

// T3 belongs to channel block 3 (T3, P3, G3): drawn when that channel has a
// maximum flow (entry 30, read by every identification).
bool ChannelThreeInUse(const MeterValueTable& values);

// Hourly: the printed hours of the last hourly job; daily: slots 1 to
// daysInMonth; monthly: slot 23.
ArchiveChartData ArchiveCharts(ChartArchive archive, const ArchiveStore& store, const MeterValueTable& values,
                               const EnergyUnit& unit, const ColumnFormat& format, int daysInMonth, char separator);

}  // namespace talvik
