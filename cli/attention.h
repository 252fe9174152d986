#pragma once
// The nodes of an --all-nodes run that need a person: no answer, failed
// values, a clock that differs from the PC's by more than the tolerance,
// abnormal situations in the archives read. Each item says what and since when.
#include <QJsonObject>

#include <string>
#include <vector>

#include "all_nodes.h"

namespace talvik::cli {

enum class AttentionKind { NoAnswer, FailedValues, Clock, Abnormal };

struct AttentionItem {
  int node = 0;
  std::string name;   // UTF-8
  AttentionKind kind = AttentionKind::NoAnswer;
  std::string what;   // UTF-8, Russian
  PcDateTime since;
};

// Minutes the meter's clock is ahead of the PC's (behind: negative), to the second.
double ClockDifferenceMinutes(const ClockReading& meter, const PcDateTime& pc);

// In node order; within a node in the order of the kinds.
std::vector<AttentionItem> AttentionList(const std::vector<NodeResult>& results, int clockToleranceMin);

// The list under the summary table: a heading, then one line per item; a
// line saying nothing needs attention when the list is empty.
std::string AttentionText(const std::vector<AttentionItem>& items);
// {"job": "attention", "items": [{"node", "name", "kind", "what", "since"}]}
QJsonObject AttentionRecord(const std::vector<AttentionItem>& items);

}  // namespace talvik::cli
