#pragma once
// The nodes of a run over many nodes that need a person (the items and their
// texts are summary's attention list), and the list for --json.
#include <QJsonObject>

#include <vector>

#include "attention_list.h"
#include "node_result.h"

namespace talvik::poll {

using summary::AttentionItem;
using summary::AttentionKind;
using summary::AttentionText;

// A node the run was to read, for the list when a stop left it unread.
struct PlannedNode {
  int node = 0;
  std::string name;
  PcDateTime when;  // the run's start
};

// In node order; within a node in the order of the kinds. Every node that
// was not read to the end is named: not answering, stopped by a signal, its
// line gone, its readings not stored; and each of `planned` with no result.
std::vector<AttentionItem> AttentionList(const std::vector<NodeResult>& results, int clockToleranceMin,
                                         const std::vector<PlannedNode>& planned = {});

// {"job": "attention", "items": [{"node", "name", "kind", "what", "since"}]};
// a meter of the store carries its "serial" instead of a node number.
QJsonObject AttentionRecord(const std::vector<AttentionItem>& items);

}  // namespace talvik::poll
