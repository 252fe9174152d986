#pragma once
// The spreadsheet copy of an archive protocol: the report's numbers at the
// report's decimals and with its decimal separator, one row per record,
// totals and integrators in rows of their own, written as UTF-8 with a
// byte-order mark and ';' between fields beside the report file
// (..._chas.csv, ..._sut.csv, ..._mes.csv). A value whose exchange failed
// is left empty, never printed as a number, and the last row counts them.
#include <filesystem>
#include <string>
#include <vector>

#include "archive_store.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "meter_values.h"
#include "report_file_set.h"

namespace talvik {

// Labels of the CSV rows and columns (UTF-8).
namespace archive_csv {
inline constexpr const char* kHourColumn = "Час";
inline constexpr const char* kDayColumn = "Сут";
inline constexpr const char* kAbnormalColumn = "НС";
inline constexpr const char* kSerialLabel = "Серийный номер";
inline constexpr const char* kDayRowLabel = "Сут.";
inline constexpr const char* kEmptyCountLabel = "Пустых значений (сбой обмена)";
// Its own row, only when the meter answered a value that is no number.
inline constexpr const char* kNotNumberCountLabel = "Пустых значений (не число)";
// The day's hours the hourly report works out below its day row: without
// mains, and of abnormal operation per system. The report's own labels mix
// the letters; here they are Latin, as every name programs read.
inline constexpr const char* kMainsOffName = "Toc";
inline constexpr const char* kAbnormal1Name = "Tns1";
inline constexpr const char* kAbnormal2Name = "Tns2";
inline constexpr const char* kFieldSeparator = ";";
inline constexpr const char* kLineEnd = "\r\n";
inline constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace archive_csv

class ArchiveCsv {
 public:
  // separator: the decimal separator the report is written with.
  explicit ArchiveCsv(char decimalSeparator) : separator_(decimalSeparator) {}

  // The rows above the records: the report's title, the serial number,
  // and the header: the first column, the 17 value columns with their units
  // as the report's headings name them, and the abnormal-situation column.
  void AddHead(const std::string& title, double serial, const char* firstColumn, bool volume,
               const EnergyUnit& unit);
  // A row of one field: a title or the heading of a block.
  void AddText(const std::string& text);
  // label, the 17 values of the record as the report's cells, and when
  // withWord the labels of the set abnormal-situation bits.
  void AddRecord(const std::string& label, const ArchiveRecord& record, const ColumnFormat& format, bool withWord);
  // label and one counter as the report prints it (CounterText).
  void AddCounter(const std::string& label, double raw, bool ok, int slot, const ColumnFormat& format,
                  const CounterDivisor& divisor);
  // label and a time in 1/10000 hour, printed in hours with 2 decimals.
  void AddHours(const std::string& label, double raw, bool ok);
  // A block of integrators under its heading: M1..M4 (or G1..G4), then Q1,
  // B1, Q2, B2 as the hourly report lists them or Q1, Q2, B1, B2 as the
  // daily one does, then Tc.
  enum class IntegratorOrder { HeatWithItsHours, HeatThenHours };
  void AddIntegrators(const std::string& heading, const IntegratorSnapshot& v, IntegratorOrder order, bool volume,
                      const EnergyUnit& unit, const ColumnFormat& format, const CounterDivisor& divisor);

  // Every row, then the row counting the empty values; CR LF after each.
  std::string Text() const;
  // Values added so far whose exchange failed, each left empty. The rows
  // hold every value of the report beside them, so this is also the count
  // of the report's closing line.
  int FailedValues() const { return empty_; }

 private:
  std::string Value(const std::string& reportText, bool ok);
  // The same for a number: a read value that is not finite is left empty too.
  std::string Number(double raw, const std::string& reportText, bool ok);
  void AddRow(std::vector<std::string> fields);

  char separator_;
  int empty_ = 0;
  int notNumbers_ = 0;
  std::vector<std::vector<std::string>> rows_;
};

// The 17 value columns with their units, as the header row names them.
std::vector<std::string> CsvValueColumns(bool volume, const EnergyUnit& unit);

// Labels of the integrator rows (UTF-8): "M1, т" or "G1, м3", "Q1, Гкал",
// "B1, ч", "Tc, ч".
std::string CsvChannelLabel(bool volume, int channel);
std::string CsvHeatLabel(int system, const EnergyUnit& unit);
std::string CsvHoursLabel(const char* name);

// One CSV field, the one helper of every CSV we write (the archive copies,
// the summary, the history): a text beginning with '=', '+', '-', '@', a tab
// or a carriage return gets a leading apostrophe (numbers untouched), then
// the field is quoted (quotes doubled) when it holds ';', a quote or a line
// end, as it stands otherwise.
std::string CsvField(const std::string& text);

// The CSV beside a report file: its name with ".csv" for ".txt".
std::filesystem::path CsvPathOf(const ReportFileSet& files, ReportFile file);
// Appends the table to the CSV beside the report file; a new (or empty)
// file begins with the byte-order mark, so each run of a job adds its table
// below the earlier ones; nothing when the set writes no CSV copies. Throws
// ReportFileError naming the file.
void AppendArchiveCsv(const ReportFileSet& files, ReportFile file, const ArchiveCsv& csv);

}  // namespace talvik
