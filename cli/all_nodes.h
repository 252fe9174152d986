#pragma once
// --all-nodes: every node of the directory in turn, a failed node once more
// after the others, then the summary table.
#include <QJsonObject>

#include <string>
#include <vector>

#include "meter_session.h"
#include "node_directory.h"

namespace talvik::cli {

struct NodeResult {
  int node = 0;
  std::string name;  // UTF-8
  SessionOutcome outcome;
  int attempts = 0;
  bool skipped = false;  // no dial line: not called
};

// Stops early (after the current node's hang-up) on a signal or when a
// report file cannot be written: the nodes after it are not tried.
std::vector<NodeResult> ReadAllNodes(const NodeDirectory& nodes, MeterSession& session, CliHost& host);

// The summary as stdout shows it: one row per node, columns aligned.
std::string SummaryTable(const std::vector<NodeResult>& results);

// The same for --json: {"job": "summary", "nodes": [...]}.
QJsonObject SummaryRecord(const std::vector<NodeResult>& results);

// 0 when every node was read in full, the first stopping code (signal,
// report file) when one stopped the run, else 1.
int AllNodesExitCode(const std::vector<NodeResult>& results);

}  // namespace talvik::cli
