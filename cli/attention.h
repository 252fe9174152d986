#pragma once
// The nodes of an --all-nodes run that need a person (the items and their
// texts are summary's attention list), and the list for --json.
#include <QJsonObject>

#include <vector>

#include "all_nodes.h"
#include "attention_list.h"

namespace talvik::cli {

using summary::AttentionItem;
using summary::AttentionKind;
using summary::AttentionText;

// In node order; within a node in the order of the kinds.
std::vector<AttentionItem> AttentionList(const std::vector<NodeResult>& results, int clockToleranceMin);

// {"job": "attention", "items": [{"node", "name", "kind", "what", "since"}]};
// a meter of the store carries its "serial" instead of a node number.
QJsonObject AttentionRecord(const std::vector<AttentionItem>& items);

}  // namespace talvik::cli
