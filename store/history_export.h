#pragma once
// The stored records of one meter over a period, as the history shows them:
// one slot per hour, day or month of the period, a gap where nothing is
// stored; as text for the terminal, as JSON lines, and as the CSV of the
// archive copies (byte-order mark, ';', the operator's decimal separator,
// failed values empty and counted).
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "column_format.h"
#include "meter_values.h"
#include "store_queries.h"

namespace talvik {

struct HistoryPeriod {
  ArchiveKind kind = ArchiveKind::Hourly;
  RecordStamp from;  // inclusive, hour 0 (hourly) or 23
  RecordStamp to;    // inclusive, hour 23
};

// "DATE[..DATE]" with DATE YYYY-MM-DD (hourly), "YYYY-MM[..YYYY-MM]"
// (daily), "YYYY[..YYYY]" (monthly). Empty and error set when not.
std::optional<HistoryPeriod> ParseHistoryPeriod(ArchiveKind kind, const std::string& text, QString* error);

struct HistorySlot {
  std::string label;                  // "2026-12-01 05", "2026-12-01", "2026-12"
  std::optional<HistoryRecord> record;  // empty: a gap, nothing stored
};

// Every hour, day or month of the period, with its stored record if any
// (a monthly record belongs to the month whatever its reporting day).
std::vector<HistorySlot> HistorySlots(const HistoryPeriod& period, const std::vector<HistoryRecord>& records);

// What the headings and cells need from the meter's last identification:
// the volume archive, the energy unit and the column decimals.
struct HistoryHeading {
  bool volume = false;
  EnergyUnit unit;
  ColumnFormat format;
  MeterValueTable values;
};
HistoryHeading HeadingFromIdentification(const std::vector<StoredValue>& parameters);

// Labels of the 17 value columns, in the report's order, with units.
std::vector<std::string> HistoryColumns(const HistoryHeading& heading);

// The 17 cells of a record as the report prints them, empty where the
// value's exchange failed.
std::vector<std::string> HistoryCells(const ArchiveRecord& record, const HistoryHeading& heading, char separator);

// The labels of the set abnormal-situation bits, as the CSV copies print them.
std::string AbnormalText(std::uint32_t word);

// One line per slot: label, the cells (failed: "-"), the abnormal word;
// gaps as "нет в базе".
std::string HistoryText(const std::string& serial, const HistoryPeriod& period, const std::vector<HistorySlot>& slots,
                        const HistoryHeading& heading, char separator);
// One JSON object per slot and line.
std::string HistoryJsonLines(const std::string& serial, const std::vector<HistorySlot>& slots,
                             const HistoryHeading& heading);
// The whole CSV file's bytes.
std::string HistoryCsv(const std::string& serial, const HistoryPeriod& period, const std::vector<HistorySlot>& slots,
                       const HistoryHeading& heading, char separator);

// The text of a gap and of a failed value in the table.
inline constexpr const char* kHistoryGapText = "нет в базе";
inline constexpr const char* kHistoryFailedText = "-";

}  // namespace talvik
