#pragma once
// The current values and counters the "Считать значения" job shows, one row
// each: the label's prefix, the number as the label shows it (its scaling,
// width and decimals), and a short name with its unit for talvarc-cli's
// --json. The job's labels and the JSON read the same rows, so a value shown
// is one row here.
#include <cstdint>
#include <string>
#include <vector>

#include "column_format.h"
#include "counter_divisor.h"
#include "meter_values.h"
#include "quantity.h"

namespace talvik {

struct CurrentReading {
  Quantity quantity;
  std::string prefix;  // the label's text before the number, e.g. "G1,м3/час: "
  int entry;           // the MeterValueTable entry it shows
  double shown;        // the entry as the label shows it (counters scaled)
  int width;
  int decimals;        // FormatFixed's decimals; -1 means 2, as it prints
  std::string name;    // for --json, Latin only: "G1", "PL1", "Q1", "B1", "Tc"…
  std::string unit;    // for --json: "м3/ч", "°C", "Гкал"…
  bool ok;             // the entry's exchange succeeded
};

// The 26 labelled current values (entries 256..283 but 278 and 279), in the
// order the job fills them.
std::vector<CurrentReading> CurrentValueReadings(const MeterValueTable& values, const ColumnFormat& format);
// The 9 labelled counters: M1..M4, Q1, B1, Q2, B2, Tc.
std::vector<CurrentReading> CounterReadings(const MeterValueTable& values, const ColumnFormat& format,
                                            const CounterDivisor& divisor);

// The meter's energy unit from parameter 9: 0 is GJ; a value that is not a
// number counts as 0.
bool HeatInGcal(const MeterValueTable& values);

// The entries of the counter block that hold the abnormal-situation words,
// ORed into one word.
inline constexpr int kAbnormalWordEntries[2] = {536, 537};
std::uint32_t AbnormalWord(const MeterValueTable& values);

}  // namespace talvik
