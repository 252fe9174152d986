#pragma once
// One poller of a round shared through the store (talvarc-cli poll). Its
// lines (serial lines and TCP slots, as --all-nodes has them) claim nodes
// of the round one at a time, read each as a single meter is read
// (MeterSession), and hand the node's readings and its end to the poller's
// one store connection (poll::RoundWriter), which stores them only while
// the lease holds.
#include <QString>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "fleet.h"
#include "node_read_options.h"
#include "round_store.h"
#include "stoppable_line.h"
#include "store_location.h"

namespace talvik::poll {

struct PollSettings {
  QString round;
  QString jobs;  // the round's job list, as the rows keep it
  int retries = 2;
  int leaseSeconds = 600;
  StoreLocation store;
};

// How a claimed node's turn ended for the poller.
enum class PolledNodeEnd {
  Done,       // read and stored with its end
  Again,      // not read: pending again after the back-off
  Failed,     // not read, its tries used up
  LeaseLost,  // another poller holds it now: this end was refused
  NotStored,  // the end could not be stored: the node will be read again
};

// What a poller tells as it goes, from every line at once (an
// implementation locks); the command line prints each as a line.
class PollerEvents {
 public:
  virtual ~PollerEvents() = default;
  // This poller took part in the round (not with NodeReadOptions::quiet).
  virtual void Joined(const QString& round, const PollerId& who, int lines, int leaseSeconds) = 0;
  // A claimed node's turn ended; why: the failure or the store's refusal.
  // Done is not told with NodeReadOptions::quiet.
  virtual void NodeEnded(PolledNodeEnd end, const std::string& name, const std::string& serial, double seconds,
                         int tries, const std::string& why) = 0;
  // Stopped by a signal: so many nodes given back to the round.
  virtual void Released(int nodes) = 0;
  // Every node of the round has ended (not with NodeReadOptions::quiet).
  virtual void RoundEnded(const QString& round, int done, int failed) = 0;
  // Nodes without an address left for a poller with a serial line.
  virtual void LeftForOthers(int nodes) = 0;
  // The store's or a line's error, or a warning of a node's session.
  virtual void Error(const std::string& text) = 0;
};

// The poller's end: 0 every node of the round done, 1 some failed, 2 the
// round refused this poller, 3 the store could not be reached for a lease's
// time, 128 + the signal when stopped (its leased nodes given back at once).
int RunPoller(const NodeReadOptions& options, const PollSettings& settings, const std::vector<FleetLine>& lines,
              const std::filesystem::path& reportDirectory, const StopFlag& stop, PollerEvents& events);

// The job list of the options as the round keeps it, e.g.
// "identification current daily=2026-11".
QString RoundJobs(const CliJobs& jobs);

}  // namespace talvik::poll
