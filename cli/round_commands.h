#pragma once
// The commands of a dispatch centre's shared rounds: `nodes` (the node
// directory into the store, and its list), `rounds` (each round's state, or
// each node of one), and `poll` (one poller of a round).
#include <QStringList>

#include <string>

#include "stands_on_poll.h"
#include "stoppable_line.h"

namespace talvik::cli {

struct CommandOutput {
  int exitCode = 0;  // 0 done, 2 usage, 3 no store
  std::string out;   // for stdout
  std::string err;   // for stderr, UTF-8
};

// arguments: the program's, the command at index 1.
CommandOutput RunNodesCommand(const QStringList& arguments);
CommandOutput RunRoundsCommand(const QStringList& arguments);
// Prints as it goes; returns the exit code.
int RunPollCommand(const QStringList& arguments, const StopFlag& stop);

}  // namespace talvik::cli
