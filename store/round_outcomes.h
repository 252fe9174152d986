#pragma once
// What the pollers' shared rounds left undone: the nodes that ended failed,
// for the month's attention list. The rounds' own tables belong to the
// pollers (poll/); this only reads them.
#include <string>

#include "store_queries.h"

namespace talvik {

struct FailedRoundNode {
  std::string round;      // the round's name
  std::string node;       // the node's name
  int failures = 0;       // tries that failed
  std::string lastError;  // the last try's reason, UTF-8
  PcDateTime endedAt;     // when it was given up, by the database's clock
};

// The failed nodes of the rounds created from `from` to `to` (text times
// "YYYY-MM-DD hh:mm:ss", both included), by round and node name.
StoreRows<FailedRoundNode> FailedRoundNodes(ReadingStore& store, const std::string& from, const std::string& to);

}  // namespace talvik
