#pragma once
// The node directory in the store: the nodes of one or more gsm_csd.ini
// files loaded by name (idempotent), a node gone from them marked retired,
// never deleted (its rounds and readings keep it). The store has no limit
// of 255; each file keeps its own.
#include <QString>

#include <string>
#include <vector>

#include "node_directory.h"
#include "reading_store.h"

namespace talvik::poll {

struct StoredNode {
  std::string name, phone, address;
  bool retired = false;
};

struct ImportCount {
  int added = 0, changed = 0, unchanged = 0, retired = 0;
  std::vector<std::string> skipped;  // why a directory entry was not taken (no name, a name twice)
  QString error;                     // Russian; nothing was changed when set
};

// The nodes of these directories, in their order; the first of a name wins.
ImportCount ImportNodes(ReadingStore& store, const std::vector<NodeDirectory>& directories);

struct NodeList {
  std::vector<StoredNode> nodes;  // by name
  QString error;
};
NodeList ListNodes(ReadingStore& store);

}  // namespace talvik::poll
