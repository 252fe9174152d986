#include "month_summary.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "unit_texts.h"
#include "archive_csv.h"
#include "report_parts.h"
#include "text_format.h"

namespace talvik::summary {

namespace {

using archive_report::kTicksPerHour;

const char kTitle[] = "Сводка потребления за месяц:";
const char kIncomplete[] = "неполные данные: %d %s";
// The word after a number: 1, 21 день; 2-4, 22-24 дня; 5-20, 25-30 дней.
const char* const kDayWords[3] = {"день", "дня", "дней"};
const char kTotals[] = "Итого (узлов: %d)";
const char kLeftOut[] = "Узлов с неполными данными: %d (в итоги не входят)";
const char kNoMeters[] = "В базе нет приборов";
const char kCsvBom[] = "\xEF\xBB\xBF";
const char kCsvEnd[] = "\r\n";

// Item numbers of the snapshot and the ColumnFormat slots of the report's counters.
constexpr int kMassItems[4] = {0, 1, 2, 3};
constexpr int kMassSlots[4] = {12, 13, 14, 15};
constexpr int kHeatItems[2] = {4, 6};
constexpr int kHeatSlots[2] = {16, 17};
constexpr int kHoursItems[2] = {5, 7};
constexpr int kTcItem = 8;
constexpr int kHoursDecimals = 2;

struct Column {
  const char* heading;
  int width;
};
// Node, serial, energy unit, Q1, Q2, mass unit, M1..M4, B1, B2, Тнс1, Тнс2, days, last read.
constexpr std::array<Column, 16> kColumns{{
    {"Узел учета", 20}, {"Зав.номер", 9}, {"Ед.Q", 4}, {"Q1", 11}, {"Q2", 11}, {"Ед.M", 4},
    {"M1", 11}, {"M2", 11}, {"M3", 11}, {"M4", 11}, {"В1,час", 11}, {"В2,час", 11},
    {"Тнс1,час", 8}, {"Тнс2,час", 8}, {"Нет дн.", 7}, {"Последнее чтение", 19},
}};
constexpr std::size_t kFirstNumber = 3, kLastNumber = 13;  // the cells an incomplete row replaces

std::size_t Characters(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Cut to width characters, or padded with blanks on the right (left) to it.
std::string Fit(const std::string& utf8, int width, bool right = false) {
  std::string cut;
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++n > static_cast<std::size_t>(width)) break;
    cut += utf8[i];
  }
  const std::string pad(static_cast<std::size_t>(width) - std::min<std::size_t>(Characters(cut), width), ' ');
  return right ? pad + cut : cut + pad;
}

std::string Row(const std::vector<std::string>& cells, const std::vector<int>& widths) {
  std::string row = "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) row += Fit(cells[i], widths[i]) + " | ";
  row.pop_back();
  return row;
}

std::string Incomplete(int days) {
  char text[64];
  const int tens = days % 100, ones = days % 10;
  const int form = (tens >= 11 && tens <= 14) ? 2 : ones == 1 ? 0 : (ones >= 2 && ones <= 4) ? 1 : 2;
  std::snprintf(text, sizeof text, kIncomplete, days, kDayWords[form]);
  return text;
}

template <class... A>
std::string Printf(const char* format, A... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}


int Decimals(const ColumnFormat& f, int slot) { return f.slots[static_cast<std::size_t>(slot)].decimals; }

// The 11 number cells of a complete meter, as the reports print their counters and hours.
std::vector<std::string> NumberCells(const MeterFigures& f, const MeterMonth& m, char sep) {
  std::vector<std::string> cells;
  for (int s = 0; s < 2; ++s)
    cells.push_back(FormatFixed(f.heat[s], kColumns[3 + s].width, Decimals(m.format, kHeatSlots[s]), sep));
  cells.push_back(m.volume ? kVolumeUnitText : kMassUnitText);
  for (int c = 0; c < 4; ++c)
    cells.push_back(FormatFixed(f.mass[c], kColumns[6 + c].width, Decimals(m.format, kMassSlots[c]), sep));
  for (int s = 0; s < 2; ++s) cells.push_back(FormatFixed(f.hours[s], kColumns[10].width, kHoursDecimals, sep));
  for (int s = 0; s < 2; ++s) cells.push_back(FormatFixed(f.abnormal[s], kColumns[12].width, kHoursDecimals, sep));
  return cells;
}

std::vector<int> Widths() {
  std::vector<int> w;
  for (const Column& c : kColumns) w.push_back(c.width);
  return w;
}

// Widths with the number cells merged into one, for an incomplete row.
std::vector<int> MergedWidths() {
  std::vector<int> w;
  int merged = 0;
  for (std::size_t i = 0; i < kColumns.size(); ++i) {
    if (i < kFirstNumber || i > kLastNumber) {
      if (i == kLastNumber + 1) w.push_back(merged);
      w.push_back(kColumns[i].width);
    } else {
      merged += kColumns[i].width + (i > kFirstNumber ? 3 : 0);
    }
  }
  return w;
}

std::string MeterName(const MeterMonth& m) { return m.node.empty() ? "-" : m.node; }

}  // namespace

bool Complete(const ArchiveRecord& r) {
  return r.wordOk && std::all_of(r.ok.begin(), r.ok.end(), [](bool ok) { return ok; });
}

bool Complete(const IntegratorSnapshot& s) {
  return std::all_of(s.ok.begin(), s.ok.end(), [](bool ok) { return ok; });
}

MeterFigures Figures(const MeterMonth& m, const CounterDivisor& divisor) {
  MeterFigures f;
  for (const std::optional<ArchiveRecord>& day : m.days) {
    if (!day || !Complete(*day)) {
      ++f.missingDays;
      continue;
    }
    const double tc = day->items[kTcItem];
    for (int s = 0; s < 2; ++s) f.abnormal[s] += (tc - day->items[static_cast<std::size_t>(kHoursItems[s])]) / kTicksPerHour;
  }
  const bool startGood = m.start && Complete(*m.start);
  const bool endGood = m.end && Complete(*m.end);
  // The end snapshot belongs to the month's last day, the start one to the day before the 1st.
  if (!endGood && !m.days.empty() && m.days.back() && Complete(*m.days.back())) ++f.missingDays;
  if (!startGood) ++f.missingDays;
  f.complete = f.missingDays == 0;
  if (!f.complete) return f;
  const auto growth = [&](int item) {
    return m.end->items[static_cast<std::size_t>(item)] - m.start->items[static_cast<std::size_t>(item)];
  };
  for (int s = 0; s < 2; ++s) {
    f.heat[s] = growth(kHeatItems[s]) / divisor.Lookup(Decimals(m.format, kHeatSlots[s]));
    f.hours[s] = growth(kHoursItems[s]) / kTicksPerHour;
  }
  for (int c = 0; c < 4; ++c) f.mass[c] = growth(kMassItems[c]) / divisor.Lookup(Decimals(m.format, kMassSlots[c]));
  return f;
}

std::string SummaryFileName(int year, int month, const char* extension) {
  return "svodka_" + FormatInt4(year) + "_" + FormatInt2(month) + extension;
}

std::vector<std::string> SummaryLines(int year, int month, const std::vector<MeterMonth>& meters,
                                      const CounterDivisor& divisor, char sep) {
  const std::vector<int> widths = Widths();
  std::vector<std::string> heading;
  for (const Column& c : kColumns) heading.push_back(c.heading);
  const std::string head = Row(heading, widths);
  const std::string rule = archive_report::Rule(static_cast<int>(Characters(head)));

  std::vector<std::string> lines{std::string(kTitle) + FormatInt4(year) + "." + FormatInt2(month), " ", rule, head,
                                 rule};
  if (meters.empty()) lines.push_back(kNoMeters);

  struct Total {
    int meters = 0;
    MeterFigures sum;
    const MeterMonth* first = nullptr;  // its decimals print the totals
  };
  std::map<std::pair<std::string, bool>, Total> totals;  // by energy unit and mass/volume
  int leftOut = 0;
  for (const MeterMonth& m : meters) {
    const MeterFigures f = Figures(m, divisor);
    const std::string days = std::to_string(f.missingDays);
    const std::string last = m.lastRead.empty() ? "-" : m.lastRead;
    if (!f.complete) {
      ++leftOut;
      lines.push_back(Row({MeterName(m), m.serial, m.unit.text, Incomplete(f.missingDays), days, last}, MergedWidths()));
      continue;
    }
    std::vector<std::string> cells{MeterName(m), m.serial, m.unit.text};
    for (std::string& c : NumberCells(f, m, sep)) cells.push_back(std::move(c));
    cells.push_back(days);
    cells.push_back(last);
    lines.push_back(Row(cells, widths));
    Total& t = totals[{m.unit.text, m.volume}];
    if (t.first == nullptr) t.first = &m;
    ++t.meters;
    for (int s = 0; s < 2; ++s) {
      t.sum.heat[s] += f.heat[s];
      t.sum.hours[s] += f.hours[s];
      t.sum.abnormal[s] += f.abnormal[s];
    }
    for (int c = 0; c < 4; ++c) t.sum.mass[c] += f.mass[c];
  }
  lines.push_back(rule);
  for (const auto& [key, t] : totals) {
    std::vector<std::string> cells{Printf(kTotals, t.meters), "", key.first};
    for (std::string& c : NumberCells(t.sum, *t.first, sep)) cells.push_back(std::move(c));
    cells.push_back("");
    cells.push_back("");
    lines.push_back(Row(cells, widths));
  }
  if (leftOut > 0) lines.push_back(Printf(kLeftOut, leftOut));
  lines.push_back(" ");
  return lines;
}

std::string SummaryCsv(int year, int month, const std::vector<MeterMonth>& meters, const CounterDivisor& divisor,
                       char sep) {
  std::string csv = kCsvBom;
  const auto line = [&csv](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) csv += (i > 0 ? ";" : "") + CsvField(fields[i]);
    csv += kCsvEnd;
  };
  line({std::string(kTitle) + FormatInt4(year) + "." + FormatInt2(month)});
  std::vector<std::string> heading;
  for (const Column& c : kColumns) heading.push_back(c.heading);
  heading.push_back("Примечание");
  line(heading);
  for (const MeterMonth& m : meters) {
    const MeterFigures f = Figures(m, divisor);
    std::vector<std::string> fields{m.node, m.serial, m.unit.text};
    // The cells trimmed of their padding: a spreadsheet takes the number alone.
    std::vector<std::string> numbers = NumberCells(f, m, sep);
    for (std::string& n : numbers) {
      n.erase(0, n.find_first_not_of(' '));
      if (!f.complete && n != kMassUnitText && n != kVolumeUnitText) n.clear();
    }
    fields.insert(fields.end(), numbers.begin(), numbers.end());
    fields.push_back(std::to_string(f.missingDays));
    fields.push_back(m.lastRead);
    fields.push_back(f.complete ? "" : Incomplete(f.missingDays));
    line(fields);
  }
  return csv;
}

}  // namespace talvik::summary
