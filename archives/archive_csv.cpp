/*
 * Builds a report's table as rows of strings in memory and writes it out as CSV text in one go.
 * The Add methods turn raw readings into cells through Number and Value, which blank the unusable
 * ones and count them in empty_ or notNumbers_. Text then joins the rows, passing each cell
 * through CsvField, and puts the counts below them. AppendArchiveCsv adds that text to the file
 * beside the report, so it has to be called after the last Add call. Header and record cells line
 * up because CsvValueColumns and AddRecord walk the same column table.
 */
#include "archive_csv.h"

#include <cctype>
#include <string_view>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "file_ops.h"
#include "own_files.h"
#include "unit_texts.h"
#include "abnormal_flags.h"
#include "archive_columns.h"
#include "report_parts.h"
#include "system_error_text.h"
#include "text_format.h"

namespace talvik {

namespace {

using namespace archive_csv;

// Strips spaces only, at both ends; tabs and line ends stay. A text of nothing but spaces gives an
// empty string, and the early return keeps npos out of the length arithmetic below.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}


// The column names are those of kArchiveColumns; these are their units.
constexpr const char* kMassFlowUnit = "т/ч";
constexpr const char* kVolumeFlowUnit = "м3/ч";
constexpr const char* kTemperatureUnit = "гр.С";
constexpr const char* kPressureUnit = "Мпа";
constexpr const char* kPerHour = "/ч";

std::string Named(const std::string& name, const std::string& unit) { return name + ", " + unit; }

}  // namespace

// channel must be 1..4, as it indexes kChannelItems after subtracting 1. The unit here is that of
// an accumulated total, not the per-hour flow unit CsvValueColumns puts beside the same name.
std::string CsvChannelLabel(bool volume, int channel) {
  const ArchiveColumn& c = ColumnOf(kChannelItems[static_cast<std::size_t>(channel - 1)]);
  return Named(volume ? c.volumeName : c.massName, volume ? kVolumeUnitText : kMassUnitText);
}

// Every system other than 1 is labelled Q2.
std::string CsvHeatLabel(int system, const EnergyUnit& unit) {
  return Named(system == 1 ? "Q1" : "Q2", Trimmed(unit.text));
}

std::string CsvHoursLabel(const char* name) { return Named(name, kHoursUnitText); }

// Each call with ok false raises the count that FailedValues returns, so call it exactly once per
// cell.
std::string ArchiveCsv::Value(const std::string& reportText, bool ok) {
  if (!ok) {
    ++empty_;
    return {};
  }
  return Trimmed(reportText);
}

std::string ArchiveCsv::Number(double raw, const std::string& reportText, bool ok) {
  // "inf", "-inf" or "nan" from the meter is no number a spreadsheet should
  // read (a leading "-" even starts a formula): the cell stays empty.
  if (ok && !std::isfinite(raw)) {
    // Counted apart from empty_, so FailedValues leaves these out. A failed exchange never gets
    // here, whatever its raw value: the ok test sends it on to Value, and no cell is counted
    // twice.
    ++notNumbers_;
    return {};
  }
  return Value(reportText, ok);
}

void ArchiveCsv::AddRow(std::vector<std::string> fields) { rows_.push_back(std::move(fields)); }

void ArchiveCsv::AddText(const std::string& text) { AddRow({text}); }

void ArchiveCsv::AddHead(const std::string& title, double serial, const char* firstColumn, bool volume,
                         const EnergyUnit& unit) {
  AddText(title);
  // No decimals, so the serial number comes out as a whole number.
  AddRow({kSerialLabel, FormatFixed(serial, 0, 0, separator_)});
  std::vector<std::string> row{firstColumn};
  for (std::string& name : CsvValueColumns(volume, unit)) row.push_back(std::move(name));
  row.push_back(kAbnormalColumn);
  AddRow(std::move(row));
}

std::vector<std::string> CsvValueColumns(bool volume, const EnergyUnit& unit) {
  // The unit text is trimmed before the per-hour suffix is joined on, or padding would end up
  // between the two.
  const std::string energy = Trimmed(unit.text) + kPerHour;
  std::vector<std::string> row;
  for (const ArchiveColumn& c : kArchiveColumns) {
    std::string unitText;
    switch (c.unit) {
      case ColumnUnit::Flow: unitText = volume ? kVolumeFlowUnit : kMassFlowUnit; break;
      case ColumnUnit::Temperature: unitText = kTemperatureUnit; break;
      case ColumnUnit::Pressure: unitText = kPressureUnit; break;
      case ColumnUnit::Heat: unitText = energy; break;
      case ColumnUnit::Hours: unitText = kHoursUnitText; break;
    }
    row.push_back(Named(volume ? c.volumeName : c.massName, unitText));
  }
  return row;
}

void ArchiveCsv::AddRecord(const std::string& label, const ArchiveRecord& record, const ColumnFormat& format,
                           bool withWord) {
  std::vector<std::string> row{label};
  for (const ArchiveColumn& c : kArchiveColumns) {
    const std::size_t item = Index(c.item);
    // Time columns must be split off before the slot is used: kTimeColumn is -1, and cast to
    // size_t it would index far outside format.slots.
    if (c.slot == kTimeColumn) {
      row.push_back(Number(record.items[item], archive_report::HoursText(record.items[item], 0, separator_),
                           record.ok[item]));
    } else {
      const int decimals = format.slots[static_cast<std::size_t>(c.slot)].decimals;
      row.push_back(Number(record.items[item], FormatFixed(record.items[item], 0, decimals, separator_), record.ok[item]));
    }
  }
  // The row gets its last cell only with withWord; without it the record is one field shorter than
  // the header made by AddHead.
  if (withWord) row.push_back(Value(AbnormalFullText(record.word), record.wordOk));
  AddRow(std::move(row));
}

void ArchiveCsv::AddCounter(const std::string& label, double raw, bool ok, int slot, const ColumnFormat& format,
                            const CounterDivisor& divisor) {
  AddRow({label, Number(raw, archive_report::CounterText(raw, slot, format, divisor, separator_), ok)});
}

void ArchiveCsv::AddHours(const std::string& label, double raw, bool ok) {
  AddRow({label, Number(raw, archive_report::HoursText(raw, 0, separator_), ok)});
}

void ArchiveCsv::AddIntegrators(const std::string& heading, const IntegratorSnapshot& v, IntegratorOrder order,
                                bool volume, const EnergyUnit& unit, const ColumnFormat& format,
                                const CounterDivisor& divisor) {
  // A snapshot holds the counters in the record's item numbers; each counts
  // in the slot of its item's column (the heat Q1, Q2 in those of W1, W2).
  const auto counter = [&](const std::string& label, ArchiveItem item) {
    // The slot comes from the item's own column, so the M1 total uses slot 12 and Q1, held under
    // W1, uses slot 16. The item must have a real slot; the time items go through hours instead.
    AddCounter(label, v.items[Index(item)], v.ok[Index(item)], ColumnOf(item).slot, format, divisor);
  };
  const auto hours = [&](ArchiveItem item) {
    AddHours(CsvHoursLabel(ColumnOf(item).massName), v.items[Index(item)], v.ok[Index(item)]);
  };
  AddText(heading);
  for (std::size_t c = 0; c < kChannelItems.size(); ++c)
    counter(CsvChannelLabel(volume, static_cast<int>(c + 1)), kChannelItems[c]);
  const auto heat = [&](int system) {
    counter(CsvHeatLabel(system, unit), system == 1 ? ArchiveItem::W1 : ArchiveItem::W2);
  };
  if (order == IntegratorOrder::HeatWithItsHours) {
    // The comma operator runs these left to right, so the rows are added in the order written.
    heat(1), hours(ArchiveItem::B1), heat(2), hours(ArchiveItem::B2);
  } else {
    heat(1), heat(2), hours(ArchiveItem::B1), hours(ArchiveItem::B2);
  }
  hours(ArchiveItem::Tc);
}

std::string ArchiveCsv::Text() const {
  std::string text;
  auto line = [&text](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += kFieldSeparator;
      text += CsvField(fields[i]);
    }
    text += kLineEnd;
  };
  for (const auto& row : rows_) line(row);
  // Written even when the count is 0, unlike the row below it.
  line({kEmptyCountLabel, std::to_string(empty_)});
  if (notNumbers_ > 0) line({kNotNumberCountLabel, std::to_string(notNumbers_)});
  return text;
}

namespace {

// "12", "-5,25", "1.5e+03": a number as our writers print one.
bool LooksLikeNumber(const std::string& t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  const std::size_t digitsFrom = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  if (i == digitsFrom) return false;
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    // Remembers where the fraction starts, so a separator with no digit after it, as in "5,", is
    // refused.
    const std::size_t fraction = ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == fraction) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    const std::size_t exponent = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == exponent) return false;
  }
  // The whole text must be used up. "-5,25" ends at i = 5 of 5 and is a number; "-5+A1" stops at i
  // = 2 of 5 and is not, so CsvField puts an apostrophe before it.
  return i == t.size();
}

}  // namespace

std::string CsvField(const std::string& raw) {
  // A spreadsheet takes a cell that begins so for a formula (a node named
  // =HYPERLINK(...)); the apostrophe keeps it text. A number, and the lone
  // "-" that stands for nothing, stay as they are.
  const bool formulaLike = !raw.empty() && std::string_view("=+-@\t\r").find(raw.front()) != std::string_view::npos &&
                           raw != "-" && !LooksLikeNumber(raw);
  // Added before the quoting, so the apostrophe lands inside the quotes: =A;1 becomes "'=A;1".
  const std::string text = formulaLike ? "'" + raw : raw;
  // A decimal comma is not in this set, since fields are parted by ';': "5,25" goes out unquoted.
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::filesystem::path CsvPathOf(const ReportFileSet& files, ReportFile file) {
  std::filesystem::path path = files.PathOf(file);
  return path.replace_extension(".csv");
}

void AppendArchiveCsv(const ReportFileSet& files, ReportFile file, const ArchiveCsv& csv) {
  if (!files.CsvCopies()) return;
  const std::filesystem::path path = CsvPathOf(files, file);
  // Ours or made now (another program's copy is never added to).
  bool taken = false;
  std::FILE* out = OpenOwnFile(path, taken);
  // errno is taken at once, before a later call can change it; a file that is taken is reported as
  // EEXIST instead.
  int err = taken ? EEXIST : errno;
  bool ok = out != nullptr;
  if (ok) {
    const std::int64_t end = EndOffset(out);
    const std::string text = (end <= 0 ? std::string(kByteOrderMark) : std::string()) + csv.Text();
    // The flush pushes buffered bytes out here, so a full disk shows up while it can still be
    // reported.
    ok = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    // Saved before fclose, which may overwrite errno.
    if (!ok) err = errno;
    std::fclose(out);
  }
  // Reached with the file already closed, so the throw leaks no handle.
  if (!ok) {
    const std::string reason = SystemErrorText(err);
    throw ReportFileError("Не удалось записать файл CSV " + path.string() + ": " + reason, reason);
  }
}

}  // namespace talvik
