/*
 * Builds the rows behind the job's labels and the JSON from a table of meter values, without
 * touching the link or the host. Three constant tables say which entry each row shows, with its
 * label texts and where its width and decimals come from; CurrentValueReadings and CounterReadings
 * walk them in order, so table order is display order. Each call looks up the energy unit afresh,
 * and the column format must be computed beforehand. A failed entry still gives a row, marked by
 * ok.
 */
#include "current_readings.h"

#include <cmath>
#include <cstdint>

#include "unit_texts.h"
#include "meter_parameters.h"

namespace talvik {

namespace {

constexpr int kFixedWidth = -1;  // slot value meaning "width and decimals given in the row"

// Our units for --json, the same spellings as the archive records' units.
constexpr const char* kGigajoules = "Гдж";
constexpr const char* kGigacalories = "Гкал";

// A run of four channels: prefix = before + channel digit + after. The
// names for --json are Latin, as every name programs read: the density and
// the enthalpy by their tabs' letters (PL1, E1), not the labels' П1, Э1.
struct ChannelGroup {
  // Channel 1's quantity; ChannelQuantity steps from it to channels 2 to 4.
  Quantity first;
  const char* prefixBefore;
  const char* prefixAfter;
  const char* nameBefore;
  const char* unit;
  int firstEntry;
  // Channel c, counted from 0, takes slot firstSlot + c, so mass flow uses slots 12 to 15.
  int firstSlot;  // or kFixedWidth
  // Width and decimals count only beside kFixedWidth; the zeros in the other rows are replaced by
  // the slot's values.
  int width;
  int decimals;
};
// Rows stand in label order, not entry order: density (280..283) comes before enthalpy (274..277).
constexpr ChannelGroup kCurrentGroups[] = {
    {Quantity::Flow1, "G", ",м3/час: ", "G", "м3/ч", 256, 0, 0, 0},
    {Quantity::Temperature1, "T", ",гр.C: ", "T", "°C", 260, 4, 0, 0},
    {Quantity::Pressure1, "P", ",Мпа: ", "P", "МПа", 264, 8, 0, 0},
    {Quantity::Density1, "П", ",кг/м3: ", "PL", "кг/м3", 280, kFixedWidth, 7, 1},
    {Quantity::Enthalpy1, "Э", ",кДж/кг: ", "E", "кДж/кг", 274, kFixedWidth, 7, 3},
    {Quantity::MassFlow1, "m", ",т/час: ", "m", "т/ч", 268, 12, 0, 0},
};

// The heat power of one system: its own prefix per energy unit.
struct HeatPowerRow {
  Quantity quantity;
  const char* prefixGj;
  const char* prefixGcal;
  const char* name;
  int entry;
  int slot;
};
constexpr HeatPowerRow kHeatPowerRows[] = {
    {Quantity::HeatPower1, "W1,Гдж/час: ", "W1,Гкал/час: ", "W1", 272, 16},
    {Quantity::HeatPower2, "W2,Гдж/час: ", "W2,Гкал/час: ", "W2", 273, 17},
};

// Mass and heat share the slot-based scaling and differ only in unit; hours use a fixed divisor.
enum class CounterShown { kMass, kHeat, kHours };

struct CounterRow {
  Quantity quantity;
  const char* prefixGj;
  const char* prefixGcal;
  const char* name;
  int entry;
  CounterShown shown;
  // Hours rows hold 0 here, which is not read.
  int slot;  // the slot whose decimals pick the divisor
};
// Masses and heats point at the slots of mass flow (12..15) and heat power (16, 17), so a total's
// decimals follow those of its rate.
constexpr CounterRow kCounterRows[] = {
    {Quantity::Mass1, "M1,т: ", "M1,т: ", "M1", 512, CounterShown::kMass, 12},
    {Quantity::Mass2, "M2,т: ", "M2,т: ", "M2", 513, CounterShown::kMass, 13},
    {Quantity::Mass3, "M3,т: ", "M3,т: ", "M3", 514, CounterShown::kMass, 14},
    {Quantity::Mass4, "M4,т: ", "M4,т: ", "M4", 515, CounterShown::kMass, 15},
    {Quantity::Heat1, "Q1,Гдж: ", "Q1,Гкал: ", "Q1", 516, CounterShown::kHeat, 16},
    {Quantity::WorkTime1, "В1,час: ", "В1,час: ", "B1", 517, CounterShown::kHours, 0},
    {Quantity::Heat2, "Q2,Гдж: ", "Q2,Гкал: ", "Q2", 518, CounterShown::kHeat, 17},
    {Quantity::WorkTime2, "В2,час: ", "В2,час: ", "B2", 519, CounterShown::kHours, 0},
    {Quantity::MainsTime, "Tс,ч: ", "Tс,ч: ", "Tc", 520, CounterShown::kHours, 0},
};

constexpr int kCounterWidth = 11;
constexpr int kHoursDecimals = 4;
constexpr double kHoursDivisor = 10000.0;

// Rounded to an integer, low 32 bits kept.
std::uint32_t LowWord(double v) {
  // llround has no defined result for NaN, infinity or values beyond a 64-bit integer, and 9.2e18
  // lies just under 2^63; such input gives 0, a word with no bits set.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(v)));
}

bool Ok(const MeterValueTable& values, int entry) { return values.ok[static_cast<std::size_t>(entry)]; }
double Entry(const MeterValueTable& values, int entry) { return values.entries[static_cast<std::size_t>(entry)]; }

}  // namespace

bool HeatInGcal(const MeterValueTable& values) {
  const double v = values.Parameter(kEnergyUnitParameter);
  // NaN compares unequal to 0.0, so without the isnan test a NaN parameter would select Gcal.
  return !std::isnan(v) && v != 0.0;
}

std::uint32_t AbnormalWord(const MeterValueTable& values) {
  // Each entry becomes an integer before the OR: 1.0 and 4096.0 give 0x1001.
  return LowWord(Entry(values, kAbnormalWordEntries[0])) | LowWord(Entry(values, kAbnormalWordEntries[1]));
}

std::vector<CurrentReading> CurrentValueReadings(const MeterValueTable& values, const ColumnFormat& format) {
  const bool gcal = HeatInGcal(values);
  const std::string energy = gcal ? kGigacalories : kGigajoules;
  std::vector<CurrentReading> rows;
  for (const ChannelGroup& g : kCurrentGroups) {
    for (int c = 0; c < 4; ++c) {
      const char digit = static_cast<char>('1' + c);
      int width = g.width;
      int decimals = g.decimals;
      if (g.firstSlot != kFixedWidth) {
        const ColumnSlot& s = format.slots[static_cast<std::size_t>(g.firstSlot + c)];
        width = s.width;
        decimals = s.decimals;
      }
      const int entry = g.firstEntry + c;
      rows.push_back({ChannelQuantity(g.first, c), std::string(g.prefixBefore) + digit + g.prefixAfter, entry,
                      Entry(values, entry), width, decimals, std::string(g.nameBefore) + digit, g.unit,
                      Ok(values, entry)});
    }
  }
  for (const HeatPowerRow& r : kHeatPowerRows) {
    const ColumnSlot& s = format.slots[static_cast<std::size_t>(r.slot)];
    rows.push_back({r.quantity, gcal ? r.prefixGcal : r.prefixGj, r.entry, Entry(values, r.entry), s.width,
                    s.decimals, r.name, energy + "/ч", Ok(values, r.entry)});
  }
  return rows;
}

std::vector<CurrentReading> CounterReadings(const MeterValueTable& values, const ColumnFormat& format,
                                            const CounterDivisor& divisor) {
  const bool gcal = HeatInGcal(values);
  std::vector<CurrentReading> rows;
  for (const CounterRow& r : kCounterRows) {
    const double raw = Entry(values, r.entry);
    double shown = raw / kHoursDivisor;
    int decimals = kHoursDecimals;
    std::string unit = kHoursUnitText;
    if (r.shown != CounterShown::kHours) {
      // The last digit shown is one unit of the counter; 0 decimals give
      // -1, which FormatFixed turns into 2.
      const int d = format.slots[static_cast<std::size_t>(r.slot)].decimals;
      // A slot with 4 decimals turns raw 12345 into 12345 / 1000 = 12.345 with 3 decimals; with 0
      // decimals it is 12345 / 0.1 = 123450.
      shown = raw / divisor.Lookup(d);
      decimals = d - 1;
      unit = r.shown == CounterShown::kMass ? kMassUnitText : (gcal ? kGigacalories : kGigajoules);
    }
    rows.push_back({r.quantity, gcal ? r.prefixGcal : r.prefixGj, r.entry, shown, kCounterWidth, decimals, r.name,
                    unit, Ok(values, r.entry)});
  }
  return rows;
}

}  // namespace talvik
