#pragma once
// The end of --all-nodes: each node's result, the summary table and the
// run's exit code.
#include <QJsonObject>

#include <string>
#include <vector>

#include "meter_session.h"
#include "stands_on_poll.h"
#include "node_directory.h"
#include "node_observations.h"

namespace talvik::cli {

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

// Whether an outcome ends the whole run (a signal, a report file that
// cannot be written, a refused input), rather than only this node.
bool StopsTheRun(const SessionOutcome& outcome);

// The last column of the summary: "считан", "считан со 2-й попытки", or why not.
std::string NodeResultText(const NodeResult& result);

// The summary as stdout shows it: one row per node, columns aligned.
std::string SummaryTable(const std::vector<NodeResult>& results);

// The same for --json: {"job": "summary", "nodes": [...]}.
QJsonObject SummaryRecord(const std::vector<NodeResult>& results);

// 0 when every node was read in full, the first stopping code (signal,
// report file) when one stopped the run, else 1.
int AllNodesExitCode(const std::vector<NodeResult>& results);

}  // namespace talvik::cli
