#include "node_result.h"

namespace talvik::poll {

namespace {

const char kRead[] = "считан";
const char kReadOnRetry[] = "считан со 2-й попытки";
const char kExchangeFailures[] = "сбои обмена";
const char kNotStoredSuffix[] = ", в базу не записано";

}  // namespace

std::string NodeResultText(const NodeResult& r) {
  const SessionOutcome& o = r.outcome;
  if (o.exitCode == kExitAllRead) return r.attempts > 1 ? kReadOnRetry : kRead;
  if (o.exitCode == kExitNotStored) return (r.attempts > 1 ? kReadOnRetry : kRead) + std::string(kNotStoredSuffix);
  if (o.exitCode == kExitSomeFailed && o.message.empty()) return kExchangeFailures;
  return o.message;
}

// A node whose connection could not be made, or whose line went away, is
// one node's failure (a line gone ends only that line); a report file that
// cannot be written, a usage error or a signal end the run.
bool StopsTheRun(const SessionOutcome& o) {
  return o.exitCode >= kExitSignalBase || (o.exitCode == kExitCannotOpen && !o.callFailed && !o.lineLost && !o.lineSilent) ||
         o.exitCode == kExitUsage;
}

}  // namespace talvik::poll
