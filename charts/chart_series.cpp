/*
 * Turns archive records into the points, marks and table cells that the chart window draws.
 * ArchiveCharts picks the records for the archive kind and passes them through ChartRowCells,
 * which formats a value as text and reads the number back from it, so a plotted value carries the
 * printed rounding. For hourly and daily charts the lines of the three panels are laid out first
 * and then filled x by x; the monthly archive returns early with one row and no lines.
 */
#include "chart_series.h"

#include <charconv>
#include <cmath>

#include "abnormal_flags.h"
#include "archive_plans.h"
#include "meter_parameters.h"
#include "report_parts.h"
#include "text_format.h"

namespace talvik {

namespace {

using archive_report::kHoursDecimals;
using archive_report::kTicksPerHour;

constexpr int kMonthSlot = 23;
constexpr ChartQuantity kPanelQuantities[3] = {ChartQuantity::Temperature, ChartQuantity::Flow, ChartQuantity::Heat};

// The cell as the report prints it, without the padding of its width.
ChartCell Cell(double value, int decimals, bool ok, char separator) {
  ChartCell c;
  c.text = FormatFixed(value, 0, decimals, separator);
  // std::from_chars reads only a point as the decimal mark, so a copy gets one while c.text keeps
  // the report's separator: 12,35 is parsed as 12.35.
  std::string plain = c.text;
  for (char& ch : plain) {
    if (ch == separator) ch = '.';
  }
  double parsed = 0.0;
  const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  c.value = res.ec == std::errc{} ? parsed : value;
  // from_chars also accepts inf and nan, so a successful parse is not enough and the raw value is
  // tested as well.
  c.drawn = ok && std::isfinite(value) && res.ec == std::errc{};
  return c;
}

std::vector<std::string> FlagTexts(std::uint32_t word) {
  std::vector<std::string> flags;
  for (const AbnormalFlag& f : AbnormalFlags::kEntries) {
    if (!AbnormalFlags::IsSet(word, f.bit)) continue;
    // A view on the table's label: trimming moves its end, and emplace_back makes the copy.
    std::string_view label = f.label;
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    flags.emplace_back(label);
  }
  return flags;
}

void AddMark(std::vector<ChartMark>& marks, int x, const ArchiveRecord& r) {
  // A word that was not read leaves no mark, just as a zero word does.
  if (r.wordOk && r.word != 0) marks.push_back({x, FlagTexts(r.word)});
}

}  // namespace

std::array<ChartCell, kChartCellCount> ChartRowCells(const ArchiveRecord& record, const ColumnFormat& format,
                                                     char separator) {
  std::array<ChartCell, kChartCellCount> cells{};
  std::size_t n = 0;
  for (const ArchiveColumn& c : kArchiveColumns) {
    const std::size_t item = Index(c.item);
    if (c.slot == kTimeColumn) {
      cells[n++] = Cell(record.items[item] / kTicksPerHour, kHoursDecimals, record.ok[item], separator);
    } else {
      // Slots index format.slots; the time columns above have none and take fixed decimals after
      // scaling to hours.
      cells[n++] = Cell(record.items[item], format.slots[static_cast<std::size_t>(c.slot)].decimals, record.ok[item],
                        separator);
    }
  }
  return cells;
}

std::string ColumnUnitText(ColumnUnit unit, bool volume, const std::string& energyUnit) {
  switch (unit) {
    case ColumnUnit::Flow: return volume ? "м3/ч" : "т/ч";
    case ColumnUnit::Temperature: return "°C";
    case ColumnUnit::Pressure: return "МПа";
    case ColumnUnit::Heat: {
      // The energy unit without the blank that aligns " Гдж" in the reports.
      const std::size_t first = energyUnit.find_first_not_of(' ');
      return (first == std::string::npos ? std::string() : energyUnit.substr(first)) + "/ч";
    }
    case ColumnUnit::Hours: return "ч";
  }
  return {};
}

// One drawn point is enough for false. A panel without lines or points gives true as well.
bool ChartPanel::AllFailed() const {
  for (const ChartLine& line : lines) {
    for (const ChartPoint& p : line.points) {
      if (p.cell.drawn) return false;
    }
  }
  return true;
}

bool ChannelThreeInUse(const MeterValueTable& values) { return values.Parameter(kMaximumFlowParameters[2]) > 0.0; }

ArchiveChartData ArchiveCharts(ChartArchive archive, const ArchiveStore& store, const MeterValueTable& values,
                               const EnergyUnit& unit, const ColumnFormat& format, int daysInMonth, char separator) {
  ArchiveChartData data;
  data.archive = archive;
  data.volume = archive_report::IsVolumeArchive(values);
  data.energyUnit = unit.text;
  data.reportingDay = ReportingDay(values);
  if (archive == ChartArchive::Monthly) {
    const ArchiveRecord& r = store.records[kMonthSlot];
    data.monthCells = ChartRowCells(r, format, separator);
    data.firstX = data.lastX = kMonthSlot;
    AddMark(data.marks, kMonthSlot, r);
    return data;
  }

  const bool hourly = archive == ChartArchive::Hourly;
  data.firstX = hourly ? 0 : 1;
  // Days index store.records directly, so daysInMonth must stay below the number of its slots.
  data.lastX = hourly ? ArchiveStore::kHourCount - 1 : daysInMonth;
  const bool withT3 = ChannelThreeInUse(values);
  for (std::size_t p = 0; p < data.panels.size(); ++p) {
    data.panels[p].quantity = kPanelQuantities[p];
    for (int cell = 0; cell < kChartCellCount; ++cell) {
      if (kArchiveColumns[static_cast<std::size_t>(cell)].chart != kPanelQuantities[p]) continue;
      if (cell == kCellT3 && !withT3) continue;
      data.panels[p].lines.push_back({cell, {}});
    }
  }
  for (int x = data.firstX; x <= data.lastX; ++x) {
    const ArchiveRecord& r = hourly ? store.printedHours[static_cast<std::size_t>(x)]
                                    : store.records[static_cast<std::size_t>(x)];
    // One row serves all three panels, picked by line.cell. A failed value is still appended, with
    // drawn false, so that OneChart can break the line there.
    const auto cells = ChartRowCells(r, format, separator);
    for (ChartPanel& panel : data.panels) {
      for (ChartLine& line : panel.lines) line.points.push_back({x, cells[static_cast<std::size_t>(line.cell)]});
    }
    AddMark(data.marks, x, r);
  }
  return data;
}

}  // namespace talvik
