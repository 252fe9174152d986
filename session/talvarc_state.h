#pragma once
// Everything the window owns for the whole run, in one plain record: the
// jobs take references to the pieces they need.
#include <filesystem>
#include <utility>

#include "archive_jobs.h"
#include "archive_store.h"
#include "calendar.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "identification_job.h"
#include "meter_link.h"
#include "meter_values.h"
#include "node_directory.h"
#include "parameter_table.h"
#include "platform_paths.h"
#include "report_file_set.h"

namespace talvik {

struct TalvarcState {
  // The report folder: <root>/arc, or one the command line names.
  explicit TalvarcState(std::filesystem::path reportDirectory = ReportDirectory())
      : files(std::move(reportDirectory)) {}

  MeterLink link;
  MeterValueTable values;
  EnergyUnit energyUnit;
  ColumnFormat columns;
  CounterDivisor divisor;
  DateSelection date;
  IdentificationState ident;
  ReportFileSet files;
  ParameterTable parameters;
  ArchiveStore archives;
  NodeDirectory nodes;
};

// The pieces an archive job works on, from the window's state.
inline ArchiveJobContext ArchiveContext(TalvarcState& s, JobHost& host) {
  return ArchiveJobContext{s.link, s.values, s.energyUnit, s.columns, s.divisor, s.archives, s.date, s.files, host};
}

// Runs one of the archive jobs (RunHourlyJob, RunDailyJob, RunMonthlyJob,
// RunHourlyDump) on the window's state.
inline JobResult RunArchiveJob(JobResult (&job)(ArchiveJobContext&), TalvarcState& s, JobHost& host) {
  ArchiveJobContext ctx = ArchiveContext(s, host);
  return job(ctx);
}

}  // namespace talvik
