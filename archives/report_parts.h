#pragma once
// The pieces the three archive protocols share: the head above the rows,
// value cells, rows, integrator lines and the table of abnormal situations.
// Texts are UTF-8; the report file set writes them in code page 1251.
#include <string>

#include "archive_columns.h"
#include "archive_store.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "meter_values.h"
#include "report_file_set.h"

namespace talvik::archive_report {

// Time cells (B1, B2, Tc in hours) of the hourly rows and of the daily and
// monthly rows.
inline constexpr int kHourlyTimeWidth = 4;
inline constexpr int kLongTimeWidth = 5;
inline constexpr int kHoursDecimals = 2;
inline constexpr int kCounterWidth = 11;
inline constexpr double kTicksPerHour = 10000.0;  // time items count 1/10000 hour
inline constexpr int kWideRule = 156;              // above and below the headings
inline constexpr int kClosingRule = 157;           // after the rows and the integrators
inline constexpr int kTableRule = 53;
inline constexpr int kTableEndRule = 54;

struct SharedTexts {
  std::string massUnits;          // unit line up to the energy unit, mass archive
  std::string volumeUnits;        // the same, volume archive
  std::string perHour;            // "/ч  | " between the two energy units
  std::string longTimeUnitsTail;  // end of the daily and monthly unit lines
  std::string numberSerialLabel;  // serial label of the daily and monthly protocols
  std::string abnormalTitle;
  std::string hourTableHeading;   // "| Час |..." of the hourly and monthly tables
  std::string b1Label;
  std::string b2Label;
  std::string tcLabel;
  std::string written;            // status text at the end of every job
};
const SharedTexts& Texts();

inline std::string Rule(int length) { return std::string(static_cast<std::size_t>(length), '_'); }

// Entry 111 above 0.5: items 0-3 are volumes.
bool IsVolumeArchive(const MeterValueTable& values);
// The seven lines above the rows: the title, the serial label with entry 0,
// a blank, the rule, the mass or volume column heading, the unit line ending
// in unitsTail, and the rule again.
void WriteHead(ReportFileSet& files, ReportFile file, const std::string& title, const std::string& serialLabel,
               const std::string& massHeading, const std::string& volumeHeading, const std::string& unitsTail,
               const MeterValueTable& values, const EnergyUnit& unit, char separator);
// The 17 cells of kArchiveColumns, each followed by " | ".
std::string RecordCells(const ArchiveRecord& record, const ColumnFormat& format, int timeWidth, char separator);
// "| " label ": | " cells, and "*" when the record's word is not zero.
std::string DataRow(int label, const ArchiveRecord& record, const ColumnFormat& format, int timeWidth,
                    char separator);
// A raw counter through CounterDivisor with the decimals d of its slot:
// width 11, d decimals.
std::string CounterText(double raw, int slot, const ColumnFormat& format, const CounterDivisor& divisor,
                        char separator);
// label, the counter of channel i (1..4, slot 11 + i) and two blanks.
std::string ChannelLine(const std::string& label, double raw, int channel, const ColumnFormat& format,
                        const CounterDivisor& divisor, char separator);
// "Q1 ," or "Q2 ,", the unit, " : ", the heat counter of its slot, four blanks.
std::string HeatLine(int system, double raw, const EnergyUnit& unit, const ColumnFormat& format,
                     const CounterDivisor& divisor, char separator);
// label, raw / 10000 in the given width (11 unless told) with 2 decimals,
// two blanks.
std::string HoursLine(const std::string& label, double raw, char separator, int width = kCounterWidth);
// raw / 10000 in the given width with 2 decimals.
std::string HoursText(double raw, int width, char separator);

bool AnyAbnormal(const ArchiveStore& store, int firstSlot, int lastSlot);
// Title, rules, the column heading and one row per slot, labelled with the
// slot number, listing the labels of its set bits.
void WriteAbnormalTable(ReportFileSet& files, ReportFile file, const std::string& columnHeading,
                        const ArchiveStore& store, int firstSlot, int lastSlot);

}  // namespace talvik::archive_report
