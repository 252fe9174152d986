#pragma once
// The one table of what a month's summary marks in its rows and lists under
// them: each rule has its name (the attention kind), its test over a
// meter's month and the texts it gives, for the list and, where the rule
// marks the table, for the row (instead of its numbers) or for the two Тнс
// cells. The table's marks and the attention list both come from here, so
// the two never disagree. Plain C++; texts UTF-8.
#include <string>
#include <vector>

#include "attention_list.h"
#include "counter_divisor.h"
#include "month_summary.h"

namespace talvik::summary {

// Days without a clean read after which a meter is listed.
inline constexpr int kDefaultNotReadDays = 3;

struct RuleSettings {
  int clockToleranceMin = kDefaultClockToleranceMin;
  int notReadDays = kDefaultNotReadDays;
  PcDateTime now;         // when the summary is made
  char separator = ',';   // of the numbers inside the texts
};

// Where a rule's finding shows in the table besides the list.
enum class TableMark { None, Row, AbnormalCells };

struct Finding {
  std::string what;   // the list's text
  std::string mark;   // the table's text, for a rule that marks it
  PcDateTime since;   // its first day
};

struct RuleInput {
  const std::vector<MeterMonth>& meters;
  std::size_t index;  // the meter looked at
  const MeterFigures& figures;
  const CounterDivisor& divisor;
  const RuleSettings& settings;
  const MeterMonth& Meter() const { return meters[index]; }
};

struct MonthRule {
  AttentionKind kind;  // its name: AttentionKindName
  TableMark mark;
  void (*test)(const RuleInput& in, std::vector<Finding>& found);
};

const std::vector<MonthRule>& MonthRules();

// What the rules find for one meter (all of them, or those of one mark).
std::vector<Finding> Findings(const RuleInput& in, TableMark mark);
// The table's text of one mark: the findings' marks joined by "; ", empty when none.
std::string TableText(const RuleInput& in, TableMark mark);
// The attention list of the month: per meter in order, per meter in the rules' order.
std::vector<AttentionItem> MonthAttention(const std::vector<MeterMonth>& meters, const CounterDivisor& divisor,
                                          const RuleSettings& settings);

}  // namespace talvik::summary
