#pragma once
// --all-nodes over every line of the machine at once: one thread per line,
// each with its own serial layer, link, state and host (the serial layer is
// made in the thread that uses it), taking nodes from one FleetQueue. A
// node's call and jobs are those of a single meter (MeterSession).
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fleet_events.h"
#include "link_session.h"
#include "meter_session.h"
#include "node_directory.h"
#include "node_read_options.h"
#include "node_result.h"
#include "quiet_host.h"
#include "serial_library.h"
#include "stoppable_line.h"
#include "store_location.h"
#include "talvarc_state.h"

namespace talvik::poll {

struct FleetLine {
  std::string name;           // as the node lines name it: "COM2", "/dev/ttyUSB1"
  std::uint8_t port = 1;      // the port number the link uses on it
  // Called in the line's thread. Empty for a connection slot, which only
  // takes the nodes with an address (each its own TCP line).
  std::function<std::unique_ptr<SerialLibrary>()> make;
  std::string device;         // the device path of a --device line, else empty
};

// A serial line as a fleet's line: its COM number, or a device path (then port is 0).
FleetLine SerialFleetLine(int port, const std::string& device);

// What one line of a run owns in its thread, as a single run owns it: the
// serial layer in front of the stop, the state with its link set up for the
// line's port, and a quiet host whose warnings go to `warn`.
struct LineOfARun {
  LineOfARun(SerialLibrary& serial, const StopFlag& stop, const std::filesystem::path& reportDirectory,
             const FleetLine& fleetLine, const NodeReadOptions& options, std::function<void(const std::string&)> warn);
  // Opens the port (a connection slot has none to open): empty when it
  // opened, else the port-open message, without its line end.
  std::string Open(SerialLibrary& serial, std::uint32_t baud);

  StoppableLine line;
  std::unique_ptr<TalvarcState> state;
  QuietHost host;
};

struct FleetSetup {
  const NodeReadOptions& options;
  const NodeDirectory& nodes;
  std::vector<int> nodeNumbers;  // the nodes to read (the shard's), in order
  std::filesystem::path reportDirectory;
  std::vector<FleetLine> lines;
  const StopFlag& stopSignal;
  FleetEvents& progress;
  SessionTimes times;
  // Where each line stores its jobs' readings, over a connection of its
  // own; nothing is stored without it.
  const StoreChoice* store = nullptr;
};

struct FleetRun {
  std::vector<NodeResult> results;  // the nodes tried, in node order
  LinkCounters counters;            // of every line together
  int linesFailed = 0;              // lines that would not open
  std::string lineError;            // the first one's message
};

// Reads at most options.parallel lines at once: the serial lines given,
// then connection slots for the nodes with an address (a TCP line each);
// without a free slot the serial lines take those too. Returns when every
// node is done, a stop signal ended the exchanges under way (each line hung
// up and closed its files), or a node stopped the run.
FleetRun RunFleet(const FleetSetup& setup);

// The nodes the run can reach: those with an address or a dial line.
bool Reachable(const NodeDirectory& nodes, int node);

}  // namespace talvik::poll
