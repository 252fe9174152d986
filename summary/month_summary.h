#pragma once
// The month's consumption of every meter in one table: heat per system in
// the meter's energy unit and mass (or volume) per channel as the daily
// report's growth block computes them (the integrators at the end of the
// month's last day less those at the end of the previous month's last day,
// through the column's counter divisor), the working hours of both systems,
// the hours with an abnormal situation (Tc - B1 and Tc - B2 of each day, as
// the hourly report computes them for one day), the days without a complete
// stored daily record, and the last good read. A meter with any such day, or
// without both snapshots, shows «неполные данные: N дней» instead of numbers
// and stays out of the totals. Plain C++; texts UTF-8.
#include <optional>
#include <string>
#include <vector>

#include "archive_store.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "meter_values.h"

namespace talvik::summary {

// What the store holds of one meter for the month.
struct MeterMonth {
  std::string node;    // the last node name, or empty
  std::string serial;
  EnergyUnit unit;     // " Гдж" or "Гкал", from its last identification
  bool volume = false; // the meter archives volumes
  ColumnFormat format; // from its last identification
  // Days 1..N of the month: the stored daily record, nothing when none.
  std::vector<std::optional<ArchiveRecord>> days;
  std::optional<IntegratorSnapshot> start;  // end of the previous month's last day
  std::optional<IntegratorSnapshot> end;    // end of the month's last day
  std::string lastRead;                     // "YYYY-MM-DD hh:mm:ss" of the last good read, or empty
};

struct MeterFigures {
  int missingDays = 0;  // days without a complete daily record (the two snapshot days included)
  bool complete = false;
  double heat[2] = {};      // Q1, Q2 in the energy unit
  double mass[4] = {};      // M1..M4 (or G1..G4) in t (or m3)
  double hours[2] = {};     // B1, B2
  double abnormal[2] = {};  // Тнс1, Тнс2 in hours
};

// A stored daily record whose every value and word were read; a snapshot
// whose every item was. A day record without a word (the hourly job reads
// none) is given here with its word taken as read.
bool Complete(const ArchiveRecord& day);
bool Complete(const IntegratorSnapshot& snapshot);

MeterFigures Figures(const MeterMonth& meter, const CounterDivisor& divisor);

// The report's lines: title, rules, headings, a row per meter, totals.
std::vector<std::string> SummaryLines(int year, int month, const std::vector<MeterMonth>& meters,
                                      const CounterDivisor& divisor, char separator);
// The CSV copy: UTF-8 with a byte-order mark, ';' between fields, CR LF;
// an incomplete meter's numbers left empty with the reason in the last field.
std::string SummaryCsv(int year, int month, const std::vector<MeterMonth>& meters, const CounterDivisor& divisor,
                       char separator);

// "svodka_YYYY_MM.txt" and ".csv".
std::string SummaryFileName(int year, int month, const char* extension);

}  // namespace talvik::summary
