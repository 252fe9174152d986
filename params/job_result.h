#pragma once
// What a job did, as those who ran it read it: the window's status (the job
// sets it from the same count), talvarc-cli's summary and exit code, the
// benchmark's rows.
namespace talvik {

struct JobResult {
  // Exchanges that used up their attempts, counted from the ok marks the
  // job's readings left (as its status and its report's closing line say).
  int failedExchanges = 0;
  // Files the job wrote to the end: its report, and the CSV copy beside it.
  int filesWritten = 0;
};

}  // namespace talvik
