#pragma once
// The end of --all-nodes: each node's result, the summary table and the
// run's exit code.
#include <QJsonObject>

#include <string>
#include <vector>

#include "node_directory.h"
#include "node_result.h"
#include "stands_on_poll.h"

namespace talvik::cli {

// Each node's result is poll's NodeResult (node_result.h).

// The last column of the summary is poll's NodeResultText.

// The summary as stdout shows it: one row per node, columns aligned.
std::string SummaryTable(const std::vector<NodeResult>& results);

// The same for --json: {"job": "summary", "nodes": [...]}.
QJsonObject SummaryRecord(const std::vector<NodeResult>& results);

// 0 when every node was read in full, the first stopping code (signal,
// report file) when one stopped the run, else 1.
int AllNodesExitCode(const std::vector<NodeResult>& results);

}  // namespace talvik::cli
