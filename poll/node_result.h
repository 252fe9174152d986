#pragma once
// What reading one node of a run over many came to: the session's outcome
// of its last attempt, its attempts, the line, what its archives showed.
#include <string>

#include "calendar.h"
#include "meter_session.h"
#include "node_observations.h"

namespace talvik::poll {

struct NodeResult {
  int node = 0;
  std::string name;  // UTF-8
  SessionOutcome outcome;  // of the last attempt
  int attempts = 0;
  std::string line;        // the line of the last attempt: "COM2", a device
  PcDateTime started;      // the PC's time at the first attempt
  NodeObservations seen;   // of the last attempt
  bool skipped = false;    // no dial line (and no address): not called, a failure, never retried
};

// How the node ended, as the summary's last column and the attention list
// say it: "считан", "считан со 2-й попытки", or why not.
std::string NodeResultText(const NodeResult& result);

// Whether an outcome ends the whole run (a signal, a report file that
// cannot be written, a refused input), rather than only this node.
bool StopsTheRun(const SessionOutcome& outcome);

}  // namespace talvik::poll
