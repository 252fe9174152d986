/*
 * Words the failure counts and closes a report job, with the end status set last so that it tells
 * how the writing went.
 */
#include "job_failures.h"

namespace talvik {

namespace {

const std::string kFailuresAfterStatus = ", сбоев: ";
const std::string kNoteBeforeCount = "ВНИМАНИЕ: не считано ";
const std::string kNoteAfterCount = " значений (сбой связи), в отчете на их месте недостоверные данные";
const std::string kCopyNotWritten = "; CSV не записан: ";

}  // namespace

std::string StatusWithFailures(const std::string& status, int failures) {
  return failures == 0 ? status : status + kFailuresAfterStatus + std::to_string(failures);
}

std::string FailureNoteLine(int failures) { return kNoteBeforeCount + std::to_string(failures) + kNoteAfterCount; }

JobResult EndReportJob(ReportFileSet& files, ReportFile file, ReportFailures failures, const std::string& status,
                       JobHost& host, const std::function<void()>& afterReport) {
  // With one failed exchange that fed four values, this line says 4 while the status says 1.
  if (failures.values != 0) files.WriteLine(file, FailureNoteLine(failures.values));
  files.Flush(file);
  // Built before the try block because the normal end and the failed copy both start from this
  // text.
  const std::string end = StatusWithFailures(status, failures.exchanges);
  try {
    if (afterReport) afterReport();
  } catch (const ReportFileError& e) {
    // The report is whole: its end text stands, with what was not written.
    host.SetJobStatus(end + kCopyNotWritten + e.Reason());
    throw;
  }
  host.SetJobStatus(end);
  // An empty afterReport writes no second file, so the result then counts one.
  return JobResult{failures.exchanges, afterReport ? 2 : 1};
}

}  // namespace talvik
