/*
 * Runs the exchanges one after another, stores each result in the value table and fills the labels
 * block by block: current values before the counters are read, counters and abnormal texts after
 * them, the clock last. The labels come from the table through CurrentValueReadings and
 * CounterReadings, so the column format has to be computed first. Failures don't break the loops;
 * they are summed for the closing status.
 */
#include "current_values_job.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "abnormal_flags.h"
#include "current_readings.h"
#include "device_clock.h"
#include "exchange.h"
#include "job_failures.h"
#include "meter_parameters.h"
#include "text_format.h"

namespace talvik {

namespace {

// The current values end at 2 * 30 = 60, where the counters carry on up to 85.
constexpr int kCounterProgressBase = 60;
constexpr int kDoneProgress = 100;

const std::string kReadingStatus = "Считывание параметров";
const std::string kDoneStatus = "Параметры считаны";

void ShowReadings(const std::vector<CurrentReading>& readings, JobHost& host) {
  const char separator = host.DecimalSeparator();
  for (const CurrentReading& r : readings)
    host.ShowQuantity(r.quantity, r.prefix + FormatFixed(r.shown, r.width, r.decimals, separator));
}

void FillAbnormalLabels(const MeterValueTable& values, JobHost& host) {
  const std::uint32_t word = AbnormalWord(values);
  for (int group = 1; group <= AbnormalFlags::kGroupCount; ++group) {
    // Groups count from 1, channel offsets from 0.
    host.ShowQuantity(ChannelQuantity(Quantity::Abnormal1, group - 1), AbnormalGroupText(word, group));
  }
}

}  // namespace

JobResult RunCurrentValuesJob(MeterLink& link, MeterValueTable& values, ColumnFormat& format,
                              const CounterDivisor& divisor, JobHost& host) {
  host.SetJobStatus(kReadingStatus);
  ComputeColumnFormat(values, format);
  for (int i = 0; i < kCurrentValueCount; ++i) {
    values.StoreCurrent(i, ReadCurrentValue(link, static_cast<std::uint8_t>(i)));
    host.SetProgress(2 * i);
  }
  ShowReadings(CurrentValueReadings(values, format), host);
  for (int i = 0; i < kCounterCount; ++i) {
    values.StoreCounter(i, ReadCounter(link, static_cast<std::uint8_t>(i)));
    host.SetProgress(kCounterProgressBase + i);
  }
  host.SetProgress(kDoneProgress);
  ShowReadings(CounterReadings(values, format, divisor), host);
  FillAbnormalLabels(values, host);
  const ClockReadResult clock = RunClockReadJob(link, host);
  values.clock = clock.reading;
  // The clock is no table entry, so its failures are added to those of the two entry ranges.
  const int failures = values.FailedEntries(MeterValueTable::kCurrentBase, kCurrentValueCount) +
                       values.FailedEntries(MeterValueTable::kCounterBase, kCounterCount) + clock.failedExchanges;
  host.SetJobStatus(StatusWithFailures(kDoneStatus, failures));
  return JobResult{failures, 0};
}

}  // namespace talvik
