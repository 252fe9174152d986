#pragma once
// What a run over many nodes tells while it runs, from every line at once
// (so an implementation locks): each node's end, a node not called, an
// error that is no node's, a tick while the run waits, the run's end. The
// command line prints them (FleetProgress); a benchmark may count them.
#include <QJsonArray>

#include <string>

#include "node_result.h"

namespace talvik::poll {

class FleetEvents {
 public:
  virtual ~FleetEvents() = default;
  // A node's attempt ended; retry: it goes once more at the end. jobs are
  // the --json records of its jobs (with NodeReadOptions::json), and
  // currentTable its table of current values (without).
  virtual void NodeEnded(const NodeResult& result, bool retry, const QJsonArray& jobs,
                         const std::string& currentTable) = 0;
  // A node the run cannot reach (no phone): not read; its result says why.
  virtual void Skipped(const NodeResult& result) = 0;
  // An error that is no node's (a line that will not open), or a warning of
  // a line's session (a silent or slow meter, a job the store missed).
  virtual void Error(const std::string& text) = 0;
  // A few times a second while the lines run.
  virtual void Tick() = 0;
  // Every line has ended.
  virtual void Finish() = 0;
};

}  // namespace talvik::poll
