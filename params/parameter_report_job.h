#pragma once
// The parameter report (Button15): reads parameters 0 to 122 and appends
// them as a fixed-width table to the parameter file of the report set.
#include <string>
#include <vector>

#include "identification_job.h"
#include "job_host.h"
#include "job_result.h"
#include "meter_link.h"
#include "meter_values.h"
#include "parameter_table.h"
#include "report_file_set.h"

namespace talvik {

inline constexpr int kLastReportedParameter = 122;
// The reads of the parameter report on a line where none fails.
inline constexpr int kParameterReportExchanges = kLastReportedParameter + 1;

// The report's lines (without line ends) for the values of
// entries 0 to 122, with the locale's decimal separator.
std::vector<std::string> BuildParameterReport(const MeterValueTable& values, const ParameterTable& table, char separator);

// Throws ReportFileError when the set is not open or a line cannot be
// written; the reads have been made by then.
JobResult RunParameterReportJob(MeterLink& link, MeterValueTable& values, const ParameterTable& table,
                                const IdentificationState& state, ReportFileSet& files, JobHost& host);

}  // namespace talvik
