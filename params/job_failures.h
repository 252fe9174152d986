#pragma once
// How a job owns up to exchanges that used up their attempts: their count
// after its end status, and one closing line under its report, so that a
// failed reading never looks like a good one. A job without such an
// exchange keeps its plain status and its report stays byte for byte.
#include <functional>
#include <string>

#include "job_host.h"
#include "job_result.h"
#include "report_file_set.h"

namespace talvik {

// The status, and ", сбоев: N" after it when N is not 0.
std::string StatusWithFailures(const std::string& status, int failures);

// The line the reports close with when N is not 0.
std::string FailureNoteLine(int failures);

// What a report job owns up to: the exchanges that used up their attempts
// (the status and the result count them), and the values of its report that
// hold what such an exchange left (the closing line counts them). The two
// differ where a failed exchange prints nothing or feeds several values.
struct ReportFailures {
  int exchanges = 0;
  int values = 0;
};

// The end of a report job: the failure line (only when its value count is
// not 0), the flush, then what else the job writes beside its report
// (afterReport, when given: the whole report is on the disk before it), and
// only then the end status with the count of exchanges. A write or flush of
// the report that fails throws ReportFileError and the status keeps the
// reading text. When afterReport (the archives' CSV copy) fails, the report
// is whole: the status is the end text with "; CSV не записан: <why>", and
// its ReportFileError goes on. The result counts the report, and the file
// afterReport writes when given.
JobResult EndReportJob(ReportFileSet& files, ReportFile file, ReportFailures failures, const std::string& status,
                       JobHost& host, const std::function<void()>& afterReport = {});

}  // namespace talvik
