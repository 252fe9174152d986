#pragma once
// Which of a meter's identifications its stored figures are read with: the
// energy unit, the volume archive and the column decimals rest on
// parameters 9, 10, 20, 30, 40 and 111, and only an identification that read
// all six is taken. The latest such identification at or before a period's
// end gives the format; a good one inside the period whose six values differ
// from the good one before it is a change of format. The summary, the
// history and the CSV of stored readings choose through here. Plain C++.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "column_format.h"
#include "meter_values.h"

namespace talvik {

// The parameters the format rests on.
inline constexpr std::array<std::uint8_t, 6> kFormatParameters{9, 10, 20, 30, 40, 111};

struct ParameterRead {
  int index = 0;
  double value = 0.0;
  bool ok = false;
};

// One stored identification: when it ended (PC time "YYYY-MM-DD hh:mm:ss")
// and the parameters it read.
struct IdentificationRecord {
  std::string at;
  std::vector<ParameterRead> parameters;
};

struct MeterFormat {
  EnergyUnit unit;
  bool volume = false;
  ColumnFormat format;
  int reportingDay = 0;        // parameter 3, truncated; 0 when not read
  std::string at;              // the identification it comes from
  std::array<double, 6> rests{};  // the values of kFormatParameters
};

// Whether all of kFormatParameters read ok.
bool GoodIdentification(const IdentificationRecord& read);
// The format an identification gives (meaningful when it is good).
MeterFormat FormatOf(const IdentificationRecord& read);

struct FormatChange {
  std::string at;    // the identification that saw it
  std::string what;  // "параметр 20: 50 → 5000", several joined by ", "
};

struct FormatChoice {
  std::optional<MeterFormat> format;  // none: no good identification at all
  bool afterPeriod = false;           // none at or before the end: the first good one after it
  std::vector<FormatChange> changes;  // inside (from, to]
};

// reads in time order; from and to as "YYYY-MM-DD hh:mm:ss" (to inclusive).
// A meter first identified after the period (its archive read later) is
// read with that first good identification, and afterPeriod says so.
FormatChoice ChooseFormat(const std::vector<IdentificationRecord>& reads, const std::string& from, const std::string& to);

}  // namespace talvik
