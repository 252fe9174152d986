/*
 * Runs the meter's exchanges and turns the stored readings into label texts in stages, so that the
 * first labels stand while the counters are still being asked for. Two row tables tie a shown
 * quantity to its entry in the value table, its prefixes and the column slot that sets its number
 * format. The fill functions never touch the link: they work from the value table, the column
 * format and their other arguments. The column format has to be computed before the first fill,
 * and a fill has to follow the reads of its entries.
 */
#include "current_values_job.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "abnormal_flags.h"
#include "device_clock.h"
#include "exchange.h"
#include "job_failures.h"
#include "meter_parameters.h"
#include "text_format.h"

namespace talvik {

namespace {

// Negative, so it cannot be mistaken for a real slot, which counts from 0.
constexpr int kFixedWidth = -1;  // slot value meaning "width and decimals given in the row"

// One label filled from a current value: the heat labels have a second
// prefix for Gcal, the others the same prefix twice.
struct CurrentValueLabel {
  Quantity quantity;
  std::string prefixGj;
  std::string prefixGcal;
  int entry;
  int slot;  // ColumnFormat slot, or kFixedWidth
  int width;
  int decimals;
};

// Masses and heats follow the column format of a slot; the time counters ignore it and have one
// fixed scale.
enum class CounterShown { kThroughDivisor, kHours };

struct CounterLabel {
  Quantity quantity;
  std::string prefixGj;
  std::string prefixGcal;
  int entry;
  CounterShown shown;
  // Rows shown as hours carry 0 here, and it is not looked at for them.
  int slot;  // the slot whose decimals pick the divisor
};

constexpr int kCounterWidth = 11;
constexpr int kHoursDecimals = 4;
// Together with four decimals this keeps the last raw unit visible: 123456789 shows as 12345.6789.
constexpr double kHoursDivisor = 10000.0;
constexpr int kAbnormalWordEntries[2] = {536, 537};
// The current values end at 2 * 30 = 60, so the counters go on from 60 up to 85.
constexpr int kCounterProgressBase = 60;
constexpr int kDoneProgress = 100;

const std::string kReadingStatus = "Считывание параметров";
const std::string kDoneStatus = "Параметры считаны";

std::vector<CurrentValueLabel> MakeCurrentValueLabels() {
  struct Group {
    Quantity first;
    const char* prefixBefore;  // prefix = before + channel digit + after
    const char* prefixAfter;
    int firstEntry;
    int firstSlot;
    int width;
    int decimals;
  };
  // The four channels of a group take consecutive entries and slots: pressure has entries 264 to
  // 267 and slots 8 to 11. Width and decimals count only in the rows marked kFixedWidth; the zeros
  // elsewhere are replaced by the slot's values.
  static constexpr Group kGroups[] = {
      {Quantity::Flow1, "G", ",м3/час: ", 256, 0, 0, 0},
      {Quantity::Temperature1, "T", ",гр.C: ", 260, 4, 0, 0},
      {Quantity::Pressure1, "P", ",Мпа: ", 264, 8, 0, 0},
      {Quantity::Density1, "П", ",кг/м3: ", 280, kFixedWidth, 7, 1},
      {Quantity::Enthalpy1, "Э", ",кДж/кг: ", 274, kFixedWidth, 7, 3},
      {Quantity::MassFlow1, "m", ",т/час: ", 268, 12, 0, 0},
  };
  std::vector<CurrentValueLabel> rows;
  for (const Group& g : kGroups) {
    for (int c = 0; c < 4; ++c) {
      const std::string prefix = std::string(g.prefixBefore) + char('1' + c) + g.prefixAfter;
      // The marker is passed on unchanged, because adding the channel to it would turn -1 into
      // slot 0 for the second channel.
      rows.push_back({ChannelQuantity(g.first, c), prefix, prefix, g.firstEntry + c,
                      g.firstSlot == kFixedWidth ? kFixedWidth : g.firstSlot + c, g.width, g.decimals});
    }
  }
  rows.push_back({Quantity::HeatPower1, "W1,Гдж/час: ", "W1,Гкал/час: ", 272, 16, 0, 0});
  rows.push_back({Quantity::HeatPower2, "W2,Гдж/час: ", "W2,Гкал/час: ", 273, 17, 0, 0});
  return rows;
}

std::vector<CounterLabel> MakeCounterLabels() {
  std::vector<CounterLabel> rows;
  for (int c = 0; c < 4; ++c) {
    const std::string prefix = std::string("M") + char('1' + c) + ",т: ";
    // A mass borrows the slot of the same channel's mass flow (12 to 15), and the heats below
    // borrow those of the heat powers (16 and 17), so a total and its rate change decimals
    // together.
    rows.push_back({ChannelQuantity(Quantity::Mass1, c), prefix, prefix, 512 + c, CounterShown::kThroughDivisor, 12 + c});
  }
  const std::string hours1 = "В1,час: ";
  const std::string hours2 = "В2,час: ";
  const std::string mainsHours = "Tс,ч: ";
  rows.push_back({Quantity::Heat1, "Q1,Гдж: ", "Q1,Гкал: ", 516, CounterShown::kThroughDivisor, 16});
  rows.push_back({Quantity::WorkTime1, hours1, hours1, 517, CounterShown::kHours, 0});
  rows.push_back({Quantity::Heat2, "Q2,Гдж: ", "Q2,Гкал: ", 518, CounterShown::kThroughDivisor, 17});
  rows.push_back({Quantity::WorkTime2, hours2, hours2, 519, CounterShown::kHours, 0});
  rows.push_back({Quantity::MainsTime, mainsHours, mainsHours, 520, CounterShown::kHours, 0});
  return rows;
}

const std::vector<CurrentValueLabel>& CurrentValueLabels() {
  // Built on the first call and kept, so the references handed out stay valid.
  static const std::vector<CurrentValueLabel> rows = MakeCurrentValueLabels();
  return rows;
}

const std::vector<CounterLabel>& CounterLabels() {
  static const std::vector<CounterLabel> rows = MakeCounterLabels();
  return rows;
}

// Entry 9 equal to 0 means GJ; a value that is not a number counts as 0.
bool HeatInGcal(const MeterValueTable& values) {
  // NaN compares unequal to 0, so without the isnan test it would select Gcal.
  const double v = values.Parameter(kEnergyUnitParameter);
  return !std::isnan(v) && v != 0.0;
}

// Rounded to an integer, low 32 bits kept.
std::uint32_t LowWord(double v) {
  // llround has a defined result only within a long long, which ends near 9.22e18; NaN, infinities
  // and larger values give 0, that is, no flags.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) return 0;
  // Conversion to unsigned wraps: 4294967297 keeps only bit 0, and -1 gives all 32 bits.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(v)));
}

void FillCurrentValueLabels(const MeterValueTable& values, const ColumnFormat& format, JobHost& host) {
  const bool gcal = HeatInGcal(values);
  const char separator = host.DecimalSeparator();
  for (const CurrentValueLabel& row : CurrentValueLabels()) {
    int width = row.width;
    int decimals = row.decimals;
    if (row.slot != kFixedWidth) {
      const ColumnSlot& s = format.slots[static_cast<std::size_t>(row.slot)];
      width = s.width;
      decimals = s.decimals;
    }
    const std::string& prefix = gcal ? row.prefixGcal : row.prefixGj;
    host.ShowQuantity(row.quantity, prefix + FormatFixed(values.entries[static_cast<std::size_t>(row.entry)], width,
                                                       decimals, separator));
  }
}

void FillCounterLabels(const MeterValueTable& values, const ColumnFormat& format, const CounterDivisor& divisor,
                       JobHost& host) {
  // Looked up afresh, not taken over from the current values, so a unit changed during the counter
  // reads already applies here.
  const bool gcal = HeatInGcal(values);
  const char separator = host.DecimalSeparator();
  for (const CounterLabel& row : CounterLabels()) {
    const double raw = values.entries[static_cast<std::size_t>(row.entry)];
    double shown = 0.0;
    int decimals = 0;
    if (row.shown == CounterShown::kThroughDivisor) {
      // The last digit shown is one unit of the counter; 0 decimals give
      // -1, which FormatFixed turns into 2.
      const int d = format.slots[static_cast<std::size_t>(row.slot)].decimals;
      // With 3 decimals the divisor is 100, so 12345 becomes 123.45 with 2 decimals; with 0
      // decimals it is 0.1, giving 123450.00.
      shown = raw / divisor.Lookup(d);
      decimals = d - 1;
    } else {
      shown = raw / kHoursDivisor;
      decimals = kHoursDecimals;
    }
    const std::string& prefix = gcal ? row.prefixGcal : row.prefixGj;
    host.ShowQuantity(row.quantity, prefix + FormatFixed(shown, kCounterWidth, decimals, separator));
  }
}

void FillAbnormalLabels(const MeterValueTable& values, JobHost& host) {
  // A situation shows if either word has its bit; an unusable word contributes nothing.
  const std::uint32_t word = LowWord(values.entries[kAbnormalWordEntries[0]]) |
                             LowWord(values.entries[kAbnormalWordEntries[1]]);
  for (int group = 1; group <= AbnormalFlags::kGroupCount; ++group) {
    host.ShowQuantity(ChannelQuantity(Quantity::Abnormal1, group - 1), AbnormalGroupText(word, group));
  }
}

}  // namespace

JobResult RunCurrentValuesJob(MeterLink& link, MeterValueTable& values, ColumnFormat& format,
                              const CounterDivisor& divisor, JobHost& host) {
  host.SetJobStatus(kReadingStatus);
  // Works from parameters already in the table, such as the maximum flows, so those must be there
  // before the job starts.
  ComputeColumnFormat(values, format);
  for (int i = 0; i < kCurrentValueCount; ++i) {
    values.StoreCurrent(i, ReadCurrentValue(link, static_cast<std::uint8_t>(i)));
    host.SetProgress(2 * i);
  }
  FillCurrentValueLabels(values, format, host);
  for (int i = 0; i < kCounterCount; ++i) {
    values.StoreCounter(i, ReadCounter(link, static_cast<std::uint8_t>(i)));
    host.SetProgress(kCounterProgressBase + i);
  }
  host.SetProgress(kDoneProgress);
  FillCounterLabels(values, format, divisor, host);
  FillAbnormalLabels(values, host);
  const JobResult clock = RunClockReadJob(link, host);
  // The clock's answer is still in the response buffer, and another exchange before this line
  // would overwrite it. After a failed read the leftover bytes are stored all the same, with the
  // last field false.
  values.clock = ClockReading{ResponseWord(link.response), link.response.bytes[3], clock.failedExchanges == 0};
  // Failed values and counters are counted from their table entries afterwards, so the loops above
  // need no tally of their own.
  const int failures = values.FailedEntries(MeterValueTable::kCurrentBase, kCurrentValueCount) +
                       values.FailedEntries(MeterValueTable::kCounterBase, kCounterCount) + clock.failedExchanges;
  host.SetJobStatus(StatusWithFailures(kDoneStatus, failures));
  return JobResult{failures, 0};
}

}  // namespace talvik
