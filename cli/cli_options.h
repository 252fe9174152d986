#pragma once
// The command line of talvarc-cli, read with QCommandLineParser.
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "attention_list.h"
#include "calendar.h"
#include "line_description.h"
#include "node_exit_codes.h"
#include "node_read_options.h"
#include "shard.h"
#include "stands_on_poll.h"

namespace talvik::cli {

// The exit codes, as --help and the man page list them, are those a node's
// reading ends with (node_exit_codes.h): kExitAllRead 0 ... kExitNotStored 6,
// kExitSignalBase + the signal.
// An option of one value given twice (a second --db, a second --tcp) is bad usage.
inline constexpr char kGivenTwiceText[] = "--%1 задан дважды: неясно, какой из двух брать";

inline constexpr int kDefaultClockToleranceMin = summary::kDefaultClockToleranceMin;
// --clock-tolerance's minutes, 0..1440; otherwise nothing, and why.
std::optional<int> ClockToleranceMinutes(const QString& text, QString& why);

// One line of the machine: a COM number, or a device path (port 1 maps to it).
struct CliLine {
  int port = 0;
  std::string device;
  bool operator==(const CliLine&) const = default;
};

// What reading a node is asked (poll's NodeReadOptions: the jobs, --device,
// --tcp, --baud, --address, --parallel, --csv, --json, --quiet, --patient),
// and what only the command line reads.
struct CliOptions : NodeReadOptions {
  int port = 0;            // COM number, or 0 with a device
  std::vector<CliLine> lines;  // every --port or --device in order; port and device are the first
  std::string phone;       // the dial text, as the phone edit holds it
  int node = 0;            // a node of the directory, 1..
  bool allNodes = false;
  ShardSpec shard;
  int clockToleranceMin = kDefaultClockToleranceMin;
  std::filesystem::path out;  // the report folder
  std::string db;             // the store's URL; empty: $TALVIK_DB, the settings, <root>/talvik.sqlite
};

struct ParseOutcome {
  std::optional<CliOptions> options;  // set when the program is to run
  int exitCode = kExitAllRead;        // otherwise: how to end
  std::string output;                 // UTF-8: help, version or the usage error
};

// `now` resolves today, yesterday and last-month. Help and version give
// exit 0 with their text; a usage error exit 2 with one line naming it.
ParseOutcome ParseCliOptions(const QStringList& arguments, const PcDateTime& now);

}  // namespace talvik::cli
