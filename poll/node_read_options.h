#pragma once
// What reading a node is asked to do: the jobs after the identification,
// the line's settings, and how its results are kept. The command line's
// options carry these (and what only it reads: ports, nodes, folders).
#include <cstdint>
#include <optional>
#include <string>

#include "calendar.h"
#include "line_description.h"

namespace talvik::poll {

inline constexpr std::uint32_t kDefaultBaud = 115200;
inline constexpr int kDefaultParallel = 8;

// The jobs after the identification, in the order they run.
struct CliJobs {
  bool params = false;
  bool current = false;
  std::optional<PcDateTime> hourly;   // the day
  std::optional<PcDateTime> daily;    // the month's first day
  std::optional<PcDateTime> monthly;
  bool setClock = false;
};

struct NodeReadOptions {
  std::string device;      // a device path instead of a COM number
  std::optional<TcpAddress> tcp;  // a TCP line instead of a serial one
  std::uint32_t baud = kDefaultBaud;
  std::uint8_t address = 0;
  int parallel = kDefaultParallel;  // lines read at once over many nodes
  CliJobs jobs;
  bool csv = false;           // the archives' CSV copies beside the reports
  bool json = false;          // each job's record instead of the table of current values
  bool quiet = false;
  bool patient = false;    // a silent meter still gets the whole identification
};

}  // namespace talvik::poll
