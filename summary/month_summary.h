#pragma once
// The month's consumption of every meter in one table: heat per system in
// the meter's energy unit and mass (or volume) per channel as the daily
// report's growth block computes them (the integrators at the end of the
// period's last day less those at the end of the day before its first,
// through the column's counter divisor), the working hours of both systems,
// the hours with an abnormal situation (Tc - B1 and Tc - B2 of each day, as
// the hourly report computes them for one day), the days without a complete
// daily record, and the last good read. Heat, mass and hours need a good
// identification (the unit and decimals) and the two snapshots; Тнс needs
// every day. What a row shows instead of numbers, and what the attention
// list says, come from one table of rules (month_rules). Plain C++.
#include <optional>
#include <string>
#include <vector>

#include "archive_store.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "meter_format.h"
#include "meter_values.h"
#include "summary_period.h"

namespace talvik::summary {

// A clock read the rules look at: inside the period, or the latest after it.
struct ClockSeen {
  ClockReading meter;
  PcDateTime pc;
};

// What the store holds of one meter for the period. Only final values come
// in: a record or snapshot whose period had not ended when it was read is
// left out before it reaches here.
struct MeterMonth {
  std::string node;    // the last node name, or empty
  std::string serial;
  bool identified = false;  // a good identification at or before the period's end gave what follows
  EnergyUnit unit;     // " Гдж" or "Гкал"
  bool volume = false; // the meter archives volumes
  ColumnFormat format;
  std::string identifiedAfter;  // none good at or before the end: when the first good one after it ran
  std::vector<FormatChange> formatChanges;  // inside the period
  SummaryPeriod period;
  // The period's days in order: the stored daily record (its counters and
  // time items with every ok mark; temperatures and pressures are not read), nothing when none.
  std::vector<std::optional<ArchiveRecord>> days;
  std::optional<IntegratorSnapshot> start;  // end of the day before the period
  std::optional<IntegratorSnapshot> end;    // end of the period's last day
  std::string lastRead;                     // "YYYY-MM-DD hh:mm:ss" of the last good read of the period, or empty
  std::string lastCleanJob;                 // the meter's last job without a failed value, or empty
  std::vector<ClockSeen> clocks;            // clock reads inside the period
  std::optional<ClockSeen> clockAfter;      // none inside: the latest read after the period
  std::optional<ArchiveRecord> monthly;     // the monthly record closing the period, when stored
};

// The nine counters of a snapshot by name, in item order.
inline constexpr const char* kCounterNames[IntegratorSnapshot::kItemCount] = {"M1", "M2", "M3", "M4", "Q1",
                                                                               "В1", "Q2", "В2", "Тс"};

struct Backwards {
  int item = 0;       // the snapshot's item
  double from = 0.0;  // as shown: through the divisor (or in hours)
  double to = 0.0;
  int decimals = 0;
};

struct MeterFigures {
  int missingDays = 0;   // days of the period without a complete daily record
  bool startGood = false, endGood = false;
  std::vector<Backwards> backwards;  // counters below their start that no wrap explains
  std::vector<int> wrapped;          // items whose growth crossed 2^32, as the daily records show
  bool counted = false;    // heat, mass and hours are shown and go into the totals
  bool abnormalCounted = false;  // Тнс is shown and goes into the totals
  double heat[2] = {};      // Q1, Q2 in the energy unit
  double mass[4] = {};      // M1..M4 (or G1..G4) in t (or m3)
  double hours[2] = {};     // B1, B2
  double abnormal[2] = {};  // Тнс1, Тнс2 in hours
  double growth[IntegratorSnapshot::kItemCount] = {};  // raw, wraps taken
};

// A stored daily record whose every value and word were read; a snapshot
// whose every item was. A day record without a word (the hourly job reads
// none) is given here with its word taken as read.
bool Complete(const ArchiveRecord& day);
bool Complete(const IntegratorSnapshot& snapshot);

// The snapshot item's ColumnFormat slot (masses 12-15, heat 16 and 17), or
// -1 for the time counters, and the item's growth as the table shows it.
int CounterSlot(int item);
double Shown(const MeterMonth& meter, const CounterDivisor& divisor, int item, double raw);
int ShownDecimals(const MeterMonth& meter, int item);

// The raw growth of a snapshot item that the daily records give: B1, B2 and
// Tc summed; masses and heat as each day's mean per hour times its mains
// hours (Tc), in raw counts through the column's divisor. None unless every
// day of the period is complete.
std::optional<double> DailyGrowth(const MeterMonth& meter, const CounterDivisor& divisor, int item);

MeterFigures Figures(const MeterMonth& meter, const CounterDivisor& divisor);

// What a row shows instead of numbers: the marks of the rules (month_rules),
// empty where the row shows them.
struct RowMarks {
  std::string figures;   // instead of heat, mass and hours
  std::string abnormal;  // instead of Тнс
};
RowMarks MarksOf(const std::vector<MeterMonth>& meters, std::size_t index, const MeterFigures& figures,
                 const CounterDivisor& divisor, char separator);

// One total per energy unit and mass or volume: the meters whose figures
// (and, apart, whose Тнс) went in, and the sums.
struct SummaryTotal {
  std::string unit;
  bool volume = false;
  int meters = 0;
  int abnormalMeters = 0;
  MeterFigures sum;
  const MeterMonth* first = nullptr;  // its decimals print the totals
};
std::vector<SummaryTotal> SummaryTotals(const std::vector<MeterMonth>& meters, const CounterDivisor& divisor);

// The report's lines: title, period, rules, headings, a row per meter,
// totals and the lines saying how many meters each total holds.
std::vector<std::string> SummaryLines(int year, int month, const std::vector<MeterMonth>& meters,
                                      const CounterDivisor& divisor, char separator);
// The CSV copy: UTF-8 with a byte-order mark, ';' between fields, CR LF;
// numbers not shown left empty, with the reason in the last field.
std::string SummaryCsv(int year, int month, const std::vector<MeterMonth>& meters, const CounterDivisor& divisor,
                       char separator);

// "svodka_YYYY_MM.txt" and ".csv".
std::string SummaryFileName(int year, int month, const char* extension);

}  // namespace talvik::summary
