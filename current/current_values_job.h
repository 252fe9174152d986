#pragma once
// The "Считать значения" job (Button4Click): 31 current values and 26
// counters into MeterValueTable, the labels of the current-values tabs, the
// abnormal-situation texts, then the meter's clock.
#include "column_format.h"
#include "counter_divisor.h"
#include "job_host.h"
#include "job_result.h"
#include "meter_link.h"
#include "meter_values.h"

namespace talvik {

inline constexpr int kCurrentValueCount = 31;  // ReadCurrentValue 0..30 -> entries 256..286
inline constexpr int kCounterCount = 26;       // ReadCounter 0..25 -> entries 512..537
// The job's exchanges: the current values, the counters and the clock.
inline constexpr int kCurrentValuesExchanges = kCurrentValueCount + kCounterCount + 1;

// Never reads or clears the link's failure flag: a failed exchange leaves
// whatever the response buffer held, and the job always runs to its end,
// whose status counts the exchanges (the clock read among them) that used
// up their attempts.
JobResult RunCurrentValuesJob(MeterLink& link, MeterValueTable& values, ColumnFormat& format,
                              const CounterDivisor& divisor, JobHost& host);

}  // namespace talvik
