#pragma once
// What an --all-nodes run tells while it runs, from every line at once
// (one lock): a line on stderr as each node ends (node, name, line, jobs,
// failures, seconds, result), on a terminal a bar over the nodes below
// them, and with --json one object per node on stdout.
#include <QJsonArray>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "all_nodes.h"
#include "cli_host.h"
#include "fleet_events.h"

namespace talvik::cli {

class FleetProgress : public FleetEvents {
 public:
  // nodes: how many the run is to read.
  FleetProgress(ProgressStyle style, std::FILE* err, std::FILE* out, bool json, int nodes);

  // A node's attempt ended; retry: it goes once more at the end. jobs are
  // the --json records of its jobs; currentTable, its table of current
  // values (--current without --json), goes to stdout under the node's name.
  void NodeEnded(const NodeResult& result, bool retry, const QJsonArray& jobs,
                 const std::string& currentTable = {}) override;
  // A node the run cannot reach (no phone): not read; its result says why.
  void Skipped(const NodeResult& result) override;
  // An error that is no node's (a line that will not open): shown even with --quiet.
  void Error(const std::string& text) override;
  // Redraws the bar (its seconds); the run's waiting thread calls it.
  void Tick() override;
  // Takes the bar away before the summary.
  void Finish() override;

 private:
  void ClearBar();
  void DrawBar();

  std::mutex mutex_;
  ProgressStyle style_;
  std::FILE* err_;
  std::FILE* out_;
  bool json_;
  int total_;
  int ended_ = 0;
  std::int64_t startMs_;
  bool barShown_ = false;
};

// The line of a node that ended, without the line end.
std::string NodeEndLine(const NodeResult& result, bool retry);
// The --json object of a node that ended.
QJsonObject NodeRecord(const NodeResult& result, bool retry, const QJsonArray& jobs);

}  // namespace talvik::cli
