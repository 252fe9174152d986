#pragma once
// The archive jobs of the window: hourly (Button9), daily (Button11),
// monthly (Button12) and the hidden dump of the hourly tables (Button10).
// Each fetches its records and appends its protocol to its report file.
#include "archive_store.h"
#include "calendar.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "archive_fetch.h"
#include "job_host.h"
#include "job_result.h"
#include "meter_link.h"
#include "meter_values.h"
#include "report_file_set.h"

namespace talvik {

struct ArchiveJobContext {
  MeterLink& link;
  const MeterValueTable& values;
  const EnergyUnit& unit;
  const ColumnFormat& format;
  const CounterDivisor& divisor;
  ArchiveStore& store;
  DateSelection& date;
  ReportFileSet& files;
  JobHost& host;
};

// Dates whose stamps cannot be carried (years outside 2000..2042; for the
// daily job also January 2000) throw InputError, and a report file that
// cannot be written (no set open, its folder gone) ReportFileError, before
// any exchange; both change nothing. A failing write throws ReportFileError
// and ends the job at that line, the status keeping the reading text. The
// end status, set after the last write and the flush, and a closing line of
// the report count the exchanges that used up their attempts.
JobResult RunHourlyJob(ArchiveJobContext& ctx);
JobResult RunDailyJob(ArchiveJobContext& ctx);
JobResult RunMonthlyJob(ArchiveJobContext& ctx);
// Appends the 24 hour slots' first 14 values to the hourly file; fetches
// nothing, leaves status and progress alone.
JobResult RunHourlyDump(ArchiveJobContext& ctx);

// The exchanges of each job on a line where none fails: the hourly job's 24
// hours, its day record without the real read the day skips, and the
// integrators; the daily job's days and the snapshots at both ends; the
// monthly job's one record.
inline constexpr int kHourlyJobExchanges = 24 * kRecordExchanges + (kRecordExchanges - 1) + kSnapshotExchanges;
inline constexpr int kMonthlyJobExchanges = kRecordExchanges;
inline int DailyJobExchanges(const PcDateTime& month) {
  return DaysInMonth(month.year, month.month) * kRecordExchanges + 2 * kSnapshotExchanges;
}

}  // namespace talvik
