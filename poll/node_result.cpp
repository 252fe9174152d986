#include "node_result.h"

namespace talvik::poll {

// A node whose connection could not be made, or whose line went away, is
// one node's failure (a line gone ends only that line); a report file that
// cannot be written, a usage error or a signal end the run.
bool StopsTheRun(const SessionOutcome& o) {
  return o.exitCode >= kExitSignalBase || (o.exitCode == kExitCannotOpen && !o.callFailed && !o.lineLost && !o.lineSilent) ||
         o.exitCode == kExitUsage;
}

}  // namespace talvik::poll
