#pragma once
// talvarc-cli poll: one poller of a round shared through the store. Its
// lines (serial lines and TCP slots, as --all-nodes has them) claim nodes
// of the round one at a time, read each as a single meter is read
// (MeterSession), and hand the node's readings and its end to the poller's
// one store connection (poll::RoundWriter), which stores them only while
// the lease holds.
#include <QString>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli_options.h"
#include "fleet.h"
#include "stoppable_line.h"
#include "store_location.h"

namespace talvik::cli {

struct PollSettings {
  QString round;
  QString jobs;  // the round's job list, as the rows keep it
  int retries = 2;
  int leaseSeconds = 600;
  StoreLocation store;
};

// The poller's end: 0 every node of the round done, 1 some failed, 2 the
// round refused this poller, 3 the store could not be reached for a lease's
// time, 128 + the signal when stopped (its leased nodes given back at once).
int RunPoller(const CliOptions& options, const PollSettings& settings, const std::vector<FleetLine>& lines,
              const std::filesystem::path& reportDirectory, const StopFlag& stop, std::FILE* err);

// The job list of the options as the round keeps it, e.g.
// "identification current daily=2026-11".
QString RoundJobs(const CliJobs& jobs);

}  // namespace talvik::cli
