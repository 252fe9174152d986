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
#include "shard.h"
#include "stands_on_poll.h"

namespace talvik::cli {

// The exit codes, as --help and the man page list them.
inline constexpr int kExitAllRead = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
// An option of one value given twice (a second --db, a second --tcp) is bad usage.
inline constexpr char kGivenTwiceText[] = "--%1 задан дважды: неясно, какой из двух брать";
inline constexpr int kExitCannotOpen = 3;
inline constexpr int kExitCallFailed = 4;
inline constexpr int kExitMeterSilent = 5;  // not one byte to the identification's first request
inline constexpr int kExitNotStored = 6;    // the jobs ran, their readings did not reach the store
inline constexpr int kExitSignalBase = 128;  // 130 for SIGINT, 143 for SIGTERM

inline constexpr std::uint32_t kDefaultBaud = 115200;
inline constexpr int kDefaultParallel = 8;
inline constexpr int kDefaultClockToleranceMin = summary::kDefaultClockToleranceMin;
// --clock-tolerance's minutes, 0..1440; otherwise nothing, and why.
std::optional<int> ClockToleranceMinutes(const QString& text, QString& why);

// One line of the machine: a COM number, or a device path (port 1 maps to it).
struct CliLine {
  int port = 0;
  std::string device;
  bool operator==(const CliLine&) const = default;
};

struct CliJobs {
  bool params = false;
  bool current = false;
  std::optional<PcDateTime> hourly;   // the day
  std::optional<PcDateTime> daily;    // the month's first day
  std::optional<PcDateTime> monthly;
  bool setClock = false;
};

struct CliOptions {
  int port = 0;            // COM number, or 0 with a device
  std::string device;      // a device path instead of a COM number
  std::vector<CliLine> lines;  // every --port or --device in order; port and device are the first
  std::optional<TcpAddress> tcp;  // a TCP line instead of a serial one
  std::uint32_t baud = kDefaultBaud;
  std::uint8_t address = 0;
  std::string phone;       // the dial text, as the phone edit holds it
  int node = 0;            // a node of the directory, 1..
  bool allNodes = false;
  int parallel = kDefaultParallel;  // lines read at once with --all-nodes
  ShardSpec shard;
  int clockToleranceMin = kDefaultClockToleranceMin;
  CliJobs jobs;
  std::filesystem::path out;  // the report folder
  bool csv = false;           // the archives' CSV copies beside the reports
  bool json = false;
  bool quiet = false;
  bool patient = false;    // a silent meter still gets the whole identification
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
