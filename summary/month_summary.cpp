/*
 * Turns each meter's stored month into consumption figures and lays them out as a fixed-width text
 * table or as CSV. Figures takes the growth between the two snapshots, tests a negative one
 * against the daily records and converts the result to shown units. CellsOf formats those figures
 * and asks the rules, through MarksOf, whether a text must stand in their place. The text table
 * and the CSV both build their rows from these cells, and the totals add up the same figures under
 * the same marks, so a row and its total agree on what counts. Only the text table prints totals.
 */
#include "month_summary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "unit_texts.h"
#include "archive_csv.h"
#include "month_rules.h"
#include "summary_items.h"
#include "report_parts.h"
#include "text_format.h"
#include "utf8_cut.h"

namespace talvik::summary {

namespace {

const char kTitle[] = "Сводка потребления за месяц:";
// The placeholders here and below must match the arguments given to Printf in number, type and
// order.
const char kPeriodLine[] = "Период: %s";
const char kReportingPeriodLine[] = "Период: %s (отчетный день %d, приборов: %d)";
const char kTotals[] = "Итого (узлов: %d)";
const char kInHeatTotals[] = "Приборов в итогах тепла, массы и наработки: %d из %d";
const char kInAbnormalTotals[] = "Приборов в итогах Тнс: %d из %d";
const char kNoMeters[] = "В базе нет приборов";
const char kCsvBom[] = "\xEF\xBB\xBF";
const char kCsvEnd[] = "\r\n";

constexpr int kHoursDecimals = 2;
constexpr double kWrap = 4294967296.0;  // a counter is 32 bits wide
constexpr double kWrapTolerance = 0.01;  // the daily records' account of a wrapped growth, within 1 %
constexpr double kHourLastDigit = 100;   // 0.01 h in ticks

// Widths count characters, not bytes. The order of kColumns is relied on by the index constants
// below it and by the plain indexes in CellsOf and SummaryLines (3, 6, 10, 12, 14, 15), so moving
// a column means changing them too.
struct Column {
  const char* heading;
  int width;
  const char* csvHeading = nullptr;  // the CSV's, where its names are spelt in Latin letters
};
// Node, serial, energy unit, Q1, Q2, mass unit, M1..M4, B1, B2, Тнс1, Тнс2, days, last read.
constexpr std::array<Column, 16> kColumns{{
    {"Узел учета", 20}, {"Зав.номер", 9}, {"Ед.Q", 4}, {"Q1", 11}, {"Q2", 11}, {"Ед.M", 4},
    {"M1", 11}, {"M2", 11}, {"M3", 11}, {"M4", 11}, {"В1,час", 11, "B1,час"}, {"В2,час", 11, "B2,час"},
    {"Тнс1,час", 11, "Tns1,час"}, {"Тнс2,час", 11, "Tns2,час"}, {"Нет дн.", 7}, {"Последнее чтение", 19},
}};
// The cells a row mark replaces (heat, mass, hours) and the two Тнс cells.
constexpr std::size_t kFirstNumber = 3, kLastFigure = 11, kFirstAbnormal = 12, kLastAbnormal = 13;

// Cut to width characters, or padded with blanks on the right (left) to it.
std::string Fit(const std::string& utf8, int width, bool right = false) {
  // Cutting by characters keeps a two-byte Cyrillic letter whole and the columns aligned.
  const std::string cut = CutUtf8Characters(utf8, static_cast<std::size_t>(width));
  // The subtraction is unsigned, so the minimum keeps it from going below zero. "Q1" in a column
  // of 11 gets nine blanks.
  const std::string pad(static_cast<std::size_t>(width) - std::min<std::size_t>(Utf8Characters(cut), width), ' ');
  return right ? pad + cut : cut + pad;
}

// One row of cells, a merged group of cells given as one with its widths summed.
struct Cell {
  std::string text;
  // Both ends are inclusive; a plain cell has first equal to last.
  std::size_t first, last;  // the columns it spans
};

// The cells must come in column order and together span every column, or the row won't line up
// with the heading.
std::string Row(const std::vector<Cell>& cells) {
  std::string row = "| ";
  for (const Cell& c : cells) {
    int width = 0;
    // A merged cell also takes over the " | " between its columns, three characters each. The two
    // Тнс columns give 11 + 3 + 11 = 25, and columns 3 to 11 give 92 + 8 * 3 = 116.
    for (std::size_t i = c.first; i <= c.last; ++i) width += kColumns[i].width + (i > c.first ? 3 : 0);
    row += Fit(c.text, width) + " | ";
  }
  // Drops the blank after the last bar, so that a row ends in "|" and the rule line, measured from
  // the heading, has the right length.
  row.pop_back();
  return row;
}

template <class... A>
std::string Printf(const char* format, A... args) {
  // Text beyond 255 bytes is cut off, and Cyrillic letters take two bytes each. Strings must be
  // passed as c_str(), since the arguments go through a C variadic call.
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

int Decimals(const ColumnFormat& f, int slot) { return f.slots[static_cast<std::size_t>(slot)].decimals; }

bool AllComplete(const MeterMonth& m) {
  // all_of holds for an empty range, so without this test a meter with no days would pass as
  // complete with a growth of zero.
  return !m.days.empty() &&
         std::all_of(m.days.begin(), m.days.end(), [](const std::optional<ArchiveRecord>& d) { return d && Complete(*d); });
}

std::string MeterName(const MeterMonth& m) { return m.node.empty() ? "-" : m.node; }

// What one row of the table (or of the CSV) holds: each cell's text, or a mark in its place.
struct RowCells {
  std::string figuresMark;   // instead of heat, mass and hours
  std::string abnormalMark;  // instead of Тнс
  std::vector<std::string> figures;   // Q1, Q2, unit, M1..M4, B1, B2
  std::vector<std::string> abnormal;  // Тнс1, Тнс2
};

// The number cells are filled even when a mark is set; the caller chooses which to print. The
// order of pushing must follow the columns from kFirstNumber on, because SummaryLines places the
// cells by position.
RowCells CellsOf(const std::vector<MeterMonth>& meters, std::size_t index, const MeterFigures& f,
                 const CounterDivisor& divisor, char sep) {
  const MeterMonth& m = meters[index];
  RowCells c;
  const RowMarks marks = MarksOf(meters, index, f, divisor, sep);
  c.figuresMark = marks.figures;
  c.abnormalMark = marks.abnormal;
  for (int s = 0; s < 2; ++s)
    c.figures.push_back(FormatFixed(f.heat[s], kColumns[3 + s].width, ShownDecimals(m, kHeatItems[s]), sep));
  // The unit comes from the volume flag alone, so it is there even when the figures are not
  // counted.
  c.figures.push_back(m.volume ? kVolumeUnitText : kMassUnitText);
  for (int ch = 0; ch < 4; ++ch)
    c.figures.push_back(FormatFixed(f.mass[ch], kColumns[6 + ch].width, ShownDecimals(m, kMassItems[ch]), sep));
  for (int s = 0; s < 2; ++s) c.figures.push_back(FormatFixed(f.hours[s], kColumns[10].width, kHoursDecimals, sep));
  for (int s = 0; s < 2; ++s) c.abnormal.push_back(FormatFixed(f.abnormal[s], kColumns[12].width, kHoursDecimals, sep));
  return c;
}

std::string Title(int year, int month) { return std::string(kTitle) + FormatInt4(year) + "." + FormatInt2(month); }

// One line per period the meters' rows cover, the calendar month's first.
std::vector<std::string> PeriodLines(int year, int month, const std::vector<MeterMonth>& meters) {
  // Keyed by PeriodKey, so meters sharing a period fall into one line and the map's order sets the
  // order of the lines.
  std::map<long long, std::pair<SummaryPeriod, int>> periods;
  for (const MeterMonth& m : meters) {
    // A new key starts with a count of zero, so the first meter makes it one.
    auto& [p, count] = periods[PeriodKey(m.period)];
    p = m.period;
    ++count;
  }
  // With no meters there is no period to take, and the calendar month asked for is printed
  // instead.
  if (periods.empty()) return {Printf(kPeriodLine, PeriodText(CalendarPeriod(year, month)).c_str())};
  std::vector<std::string> lines;
  for (const auto& [key, period] : periods) {
    const auto& [p, count] = period;
    lines.push_back(p.reportingDay == 0 ? Printf(kPeriodLine, PeriodText(p).c_str())
                                        : Printf(kReportingPeriodLine, PeriodText(p).c_str(), p.reportingDay, count));
  }
  return lines;
}

}  // namespace

bool Complete(const ArchiveRecord& r) {
  // One failed value or an unread word makes the whole day count as missing, even for items that
  // were read well.
  return r.wordOk && std::all_of(r.ok.begin(), r.ok.end(), [](bool ok) { return ok; });
}

bool Complete(const IntegratorSnapshot& s) {
  return std::all_of(s.ok.begin(), s.ok.end(), [](bool ok) { return ok; });
}

int CounterSlot(int item) {
  // Callers take -1 to mean a time counter, so an item out of range would be treated as hours;
  // pass only valid snapshot items.
  if (item < 0 || item >= IntegratorSnapshot::kItemCount) return -1;
  for (const ArchiveColumn& c : kArchiveColumns)
    if (Item(c.item) == item) return c.slot == kTimeColumn ? -1 : c.slot;
  return -1;
}

int ShownDecimals(const MeterMonth& m, int item) {
  const int slot = CounterSlot(item);
  return slot < 0 ? kHoursDecimals : Decimals(m.format, slot);
}

double Shown(const MeterMonth& m, const CounterDivisor& divisor, int item, double raw) {
  const int slot = CounterSlot(item);
  // Time counters are in ticks and ignore the divisor; the others are divided by the factor for
  // their column's decimals.
  return slot < 0 ? raw / kTicksPerHour : raw / divisor.Lookup(Decimals(m.format, slot));
}

std::optional<double> DailyGrowth(const MeterMonth& m, const CounterDivisor& divisor, int item) {
  if (!AllComplete(m)) return std::nullopt;
  const int slot = CounterSlot(item);
  double sum = 0;
  for (const std::optional<ArchiveRecord>& d : m.days) {
    const double value = d->items[static_cast<std::size_t>(item)];
    // Undoes the conversion to a mean per hour. A mean of 2.5 over 24 mains hours with a divisor
    // of 1000 gives 2.5 * 24 * 1000 = 60000 counts, comparable with a difference of snapshots.
    // Time items are already in ticks and are just added.
    sum += slot < 0 ? value : value * d->items[kTcItem] / kTicksPerHour * divisor.Lookup(Decimals(m.format, slot));
  }
  return sum;
}

// Works in stages, and the flags tell how far it got. The day counts and Тнс come first, as they
// need no snapshots; heat, mass and hours stay zero unless counted is set, so test the flag before
// using them.
MeterFigures Figures(const MeterMonth& m, const CounterDivisor& divisor) {
  MeterFigures f;
  for (const std::optional<ArchiveRecord>& day : m.days) {
    if (!day || !Complete(*day)) {
      ++f.missingDays;
      continue;
    }
    const double tc = day->items[kTcItem];
    // A day with Tc of 24 h and B1 of 23.5 h adds 0.5 h to Тнс1. Incomplete days are skipped, so
    // the sum is partial unless abnormalCounted is set.
    for (int s = 0; s < 2; ++s) f.abnormal[s] += (tc - day->items[static_cast<std::size_t>(kHoursItems[s])]) / kTicksPerHour;
  }
  f.abnormalCounted = !m.days.empty() && f.missingDays == 0;
  f.startGood = m.start && Complete(*m.start);
  f.endGood = m.end && Complete(*m.end);
  // Without the identification the unit and decimals are unknown, and without both snapshots there
  // is no difference to take. Тнс and the missing days are already filled in.
  if (!m.identified || !f.startGood || !f.endGood) return f;
  for (int item = 0; item < IntegratorSnapshot::kItemCount; ++item) {
    const auto i = static_cast<std::size_t>(item);
    double growth = m.end->items[i] - m.start->items[i];
    if (growth < 0) {
      // A wrap across 2^32 only where the days account for the growth it gives.
      const double wrapped = growth + kWrap;
      // None when any day is incomplete; the fall is then reported as backwards, since nothing
      // confirms a wrap.
      const std::optional<double> days = DailyGrowth(m, divisor, item);
      const int slot = CounterSlot(item);
      // The raw counts behind one step of the last shown digit. With a divisor of 1000 and two
      // decimals that is 1000 / 100 = 10 counts.
      const double lastDigit =
          slot < 0 ? kHourLastDigit : divisor.Lookup(Decimals(m.format, slot)) / std::pow(10.0, Decimals(m.format, slot));
      // From 4294967000 to 500 the wrapped growth is 796; if the days give 800, the gap of 4 is
      // within 1 % (8) and the wrap is taken. The last digit is the floor for small growths, where
      // 1 % would be finer than the rounding of the daily values.
      if (days && std::fabs(wrapped - *days) <= std::max(kWrapTolerance * *days, lastDigit)) {
        growth = wrapped;
        f.wrapped.push_back(item);
      } else {
        f.backwards.push_back({item, Shown(m, divisor, item, m.start->items[i]), Shown(m, divisor, item, m.end->items[i]),
                               ShownDecimals(m, item)});
      }
    }
    // An unexplained fall is stored as it is, negative, and the loop goes on so that each such
    // counter is listed.
    f.growth[item] = growth;
  }
  f.counted = f.backwards.empty();
  // One counter running backwards withholds heat, mass and hours together, not just its own
  // figure.
  if (!f.counted) return f;
  for (int s = 0; s < 2; ++s) {
    f.heat[s] = Shown(m, divisor, kHeatItems[s], f.growth[kHeatItems[s]]);
    f.hours[s] = Shown(m, divisor, kHoursItems[s], f.growth[kHoursItems[s]]);
  }
  for (int c = 0; c < 4; ++c) f.mass[c] = Shown(m, divisor, kMassItems[c], f.growth[kMassItems[c]]);
  return f;
}

RowMarks MarksOf(const std::vector<MeterMonth>& meters, std::size_t index, const MeterFigures& f,
                 const CounterDivisor& divisor, char sep) {
  // The table uses the default limits and leaves now unset, so a rule that marks the table must
  // not depend on the current time.
  const RuleSettings settings{kDefaultClockToleranceMin, kDefaultNotReadDays, {}, sep};
  const RuleInput in{meters, index, f, divisor, settings};
  return {TableText(in, TableMark::Row), TableText(in, TableMark::AbnormalCells)};
}

std::vector<SummaryTotal> SummaryTotals(const std::vector<MeterMonth>& meters, const CounterDivisor& divisor) {
  std::map<std::pair<std::string, bool>, SummaryTotal> totals;  // by energy unit and mass/volume
  for (std::size_t index = 0; index < meters.size(); ++index) {
    const MeterMonth& m = meters[index];
    if (!m.identified) continue;  // no unit to total under
    const MeterFigures f = Figures(m, divisor);
    // Only whether a mark is empty matters here, so the separator has no effect.
    const RowMarks marks = MarksOf(meters, index, f, divisor, ',');
    // The group is created before the meter is known to count, so a unit whose meters are all
    // marked still gets a total with a count of zero.
    SummaryTotal& t = totals[{m.unit.text, m.volume}];
    // Points into the caller's vector, which must outlive the totals and not be resized while they
    // are used.
    if (t.first == nullptr) t.first = &m, t.unit = m.unit.text, t.volume = m.volume;
    if (marks.figures.empty() && f.counted) {
      ++t.meters;
      for (int s = 0; s < 2; ++s) t.sum.heat[s] += f.heat[s], t.sum.hours[s] += f.hours[s];
      for (int ch = 0; ch < 4; ++ch) t.sum.mass[ch] += f.mass[ch];
    }
    if (marks.abnormal.empty() && f.abnormalCounted) {
      ++t.abnormalMeters;
      for (int s = 0; s < 2; ++s) t.sum.abnormal[s] += f.abnormal[s];
    }
  }
  std::vector<SummaryTotal> out;
  for (auto& [key, t] : totals) out.push_back(t);
  return out;
}

std::string SummaryFileName(int year, int month, const char* extension) {
  return "svodka_" + FormatInt4(year) + "_" + FormatInt2(month) + extension;
}

std::vector<std::string> SummaryLines(int year, int month, const std::vector<MeterMonth>& meters,
                                      const CounterDivisor& divisor, char sep) {
  std::vector<Cell> heading;
  for (std::size_t i = 0; i < kColumns.size(); ++i) heading.push_back({kColumns[i].heading, i, i});
  const std::string head = Row(heading);
  // Measured in characters, because the Cyrillic headings are longer in bytes than on the page.
  const std::string rule = archive_report::Rule(static_cast<int>(Utf8Characters(head)));

  std::vector<std::string> lines{Title(year, month)};
  for (std::string& p : PeriodLines(year, month, meters)) lines.push_back(std::move(p));
  lines.insert(lines.end(), {" ", rule, head, rule});
  if (meters.empty()) lines.push_back(kNoMeters);

  int inHeat = 0, inAbnormal = 0;
  for (std::size_t index = 0; index < meters.size(); ++index) {
    const MeterMonth& m = meters[index];
    const MeterFigures f = Figures(m, divisor);
    const RowCells c = CellsOf(meters, index, f, divisor, sep);
    std::vector<Cell> row{{MeterName(m), 0, 0}, {m.serial, 1, 1}, {m.identified ? m.unit.text : "-", 2, 2}};
    if (!c.figuresMark.empty()) {
      row.push_back({c.figuresMark, kFirstNumber, kLastFigure});
    } else {
      for (std::size_t i = 0; i < c.figures.size(); ++i) row.push_back({c.figures[i], kFirstNumber + i, kFirstNumber + i});
    }
    if (!c.abnormalMark.empty()) {
      row.push_back({c.abnormalMark, kFirstAbnormal, kLastAbnormal});
    } else {
      for (std::size_t s = 0; s < 2; ++s) row.push_back({c.abnormal[s], kFirstAbnormal + s, kFirstAbnormal + s});
    }
    row.push_back({std::to_string(f.missingDays), 14, 14});
    row.push_back({m.lastRead.empty() ? "-" : m.lastRead, 15, 15});
    lines.push_back(Row(row));
  }
  lines.push_back(rule);
  for (const SummaryTotal& t : SummaryTotals(meters, divisor)) {
    inHeat += t.meters, inAbnormal += t.abnormalMeters;
    // A list of one lets CellsOf format the sums with the first meter's decimals and mass or
    // volume unit. Its marks are ignored for a total.
    std::vector<MeterMonth> one{*t.first};
    const RowCells c = CellsOf(one, 0, t.sum, divisor, sep);
    // A part no meter went into stays empty rather than show a sum of nothing.
    std::vector<Cell> row{{Printf(kTotals, t.meters), 0, 0}, {"", 1, 1}, {t.unit, 2, 2}};
    for (std::size_t i = 0; i < c.figures.size(); ++i)
      row.push_back({t.meters > 0 ? c.figures[i] : "", kFirstNumber + i, kFirstNumber + i});
    for (std::size_t s = 0; s < 2; ++s)
      row.push_back({t.abnormalMeters > 0 ? c.abnormal[s] : "", kFirstAbnormal + s, kFirstAbnormal + s});
    row.push_back({"", 14, 14});
    row.push_back({"", 15, 15});
    lines.push_back(Row(row));
  }
  // Counts the unidentified meters too, which belong to no total, so the two lines below can show
  // fewer meters than there are rows.
  const int all = static_cast<int>(meters.size());
  if (all > 0) {
    lines.push_back(Printf(kInHeatTotals, inHeat, all));
    lines.push_back(Printf(kInAbnormalTotals, inAbnormal, all));
  }
  lines.push_back(" ");
  return lines;
}

// An empty node or last read stays empty here instead of "-", and the two marks are joined in the
// note at the end of the row.
std::string SummaryCsv(int year, int month, const std::vector<MeterMonth>& meters, const CounterDivisor& divisor,
                       char sep) {
  std::string csv = kCsvBom;
  const auto line = [&csv](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) csv += (i > 0 ? ";" : "") + CsvField(fields[i]);
    csv += kCsvEnd;
  };
  line({Title(year, month)});
  for (const std::string& p : PeriodLines(year, month, meters)) line({p});
  std::vector<std::string> heading;
  for (const Column& c : kColumns) heading.push_back(c.csvHeading != nullptr ? c.csvHeading : c.heading);
  heading.push_back("Примечание");
  line(heading);
  // The cells trimmed of their padding: a spreadsheet takes the number alone.
  const auto trimmed = [](std::string n) { return n.erase(0, n.find_first_not_of(' ')); };
  for (std::size_t index = 0; index < meters.size(); ++index) {
    const MeterMonth& m = meters[index];
    const MeterFigures f = Figures(m, divisor);
    const RowCells c = CellsOf(meters, index, f, divisor, sep);
    std::vector<std::string> fields{m.node, m.serial, m.identified ? m.unit.text : ""};
    for (const std::string& n : c.figures) {
      // The unit sits among the figures and is told apart by its text. It is kept in a marked row
      // as long as the meter is identified, while the numbers around it are blanked.
      const bool unit = n == kMassUnitText || n == kVolumeUnitText;
      fields.push_back(c.figuresMark.empty() || (unit && m.identified) ? trimmed(n) : std::string());
    }
    for (const std::string& n : c.abnormal) fields.push_back(c.abnormalMark.empty() ? trimmed(n) : std::string());
    fields.push_back(std::to_string(f.missingDays));
    fields.push_back(m.lastRead);
    std::string note = c.figuresMark;
    if (!c.abnormalMark.empty()) note += (note.empty() ? "" : "; ") + c.abnormalMark;
    fields.push_back(note);
    line(fields);
  }
  return csv;
}

}  // namespace talvik::summary
