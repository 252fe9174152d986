#pragma once
// The stored records of one meter over a period, as the history shows them:
// one slot per hour, day or month of the period, a gap where nothing is
// stored; as text for the terminal, as JSON lines, and as the CSV of the
// archive copies (byte-order mark, ';', the operator's decimal separator,
// failed values empty and counted).
#include <QString>

#include <functional>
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

// The labels of a period's slots one after another, for a period of any
// length (nothing is held but the current one).
class HistorySlotWalk {
 public:
  explicit HistorySlotWalk(const HistoryPeriod& period);
  bool Done() const { return done_; }
  const std::string& Label() const { return label_; }
  void Next();

 private:
  void Make();
  HistoryPeriod period_;
  int year_, month_, day_, hour_;
  bool done_ = false;
  std::string label_;
};

// The label of a record's slot.
std::string HistoryLabel(const RecordStamp& stamp, ArchiveKind kind);

// What the headings and cells need from the meter's last identification:
// the volume archive, the energy unit and the column decimals.
struct HistoryHeading {
  bool volume = false;
  EnergyUnit unit;
  ColumnFormat format;
  MeterValueTable values;
};
HistoryHeading HeadingFromIdentification(const std::vector<StoredValue>& parameters);

// The heading a period of one meter is shown with: units and decimals of
// its good identification for the period (ChooseFormat), so a failed one
// read later never rescales it; the last identification's where none is
// good. The store's error, or empty.
struct PeriodHeading {
  HistoryHeading heading;
  QString error;
};
PeriodHeading HeadingForPeriod(ReadingStore& store, const StoredMeter& meter, const HistoryPeriod& period);

// Labels of the 17 value columns, in the report's order, with units.
std::vector<std::string> HistoryColumns(const HistoryHeading& heading);

// The 17 cells of a record as the report prints them, empty where the
// value's exchange failed.
std::vector<std::string> HistoryCells(const ArchiveRecord& record, const HistoryHeading& heading, char separator);

// The labels of the set abnormal-situation bits, as the CSV copies print them.
std::string AbnormalText(std::uint32_t word);

// A history written as it goes, slot by slot, to `out`: the table, JSON
// lines or the CSV; the same bytes as HistoryText, HistoryJsonLines and
// HistoryCsv give for the whole.
class HistoryWriter {
 public:
  enum class Form { Text, Json, Csv };
  HistoryWriter(Form form, std::string serial, const HistoryPeriod& period, const HistoryHeading& heading,
                char separator, std::function<void(const std::string&)> out);
  void Begin();
  void Slot(const HistorySlot& slot);
  void End();
  // A gap, a record with a failed value or exchange seen so far.
  bool Incomplete() const { return incomplete_; }

 private:
  Form form_;
  std::string serial_;
  HistoryPeriod period_;
  const HistoryHeading& heading_;
  char separator_;
  std::function<void(const std::string&)> out_;
  std::vector<std::string> columns_;
  std::size_t slots_ = 0, gaps_ = 0;
  int failed_ = 0;
  bool incomplete_ = false;
};

// One line per slot: label, the cells (failed: "-"), the abnormal word;
// gaps as "нет в базе"; a record read before its period ended marked.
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
// After a record read before its period ended (a later read replaces it).
inline constexpr const char* kHistoryProvisionalText = "предварительная";

}  // namespace talvik
