#pragma once
// What needs a person: a node or meter that did not answer, returned failed
// values, keeps a clock away from the PC's, or whose archive shows abnormal
// situations, each with what and since when, and the list as the operator
// reads it. Built from one --all-nodes run or from the store's month. Plain
// C++; texts UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "calendar.h"
#include "meter_values.h"

namespace talvik::summary {

// Minutes the meter's clock may differ from the PC's before it is listed.
inline constexpr int kDefaultClockToleranceMin = 5;

enum class AttentionKind {
  NoAnswer, FailedValues, Clock, Abnormal,
  // The month's rules (month_rules) and a node an --all-nodes run did not read.
  NoIdentification, FormatChanged, Snapshot, CounterBackwards, DailyRecords, MainsOff, NoConsumption, NotRead,
  MonthlyRecord, SerialClash, NodeNotRead,
};

struct AttentionItem {
  int node = 0;        // the node's number in the directory, 0 for a meter of the store
  std::string name;    // the node's name, UTF-8
  std::string serial;  // for a meter of the store
  AttentionKind kind = AttentionKind::NoAnswer;
  std::string what;    // UTF-8, Russian
  PcDateTime since;
};

// The archives' names inside the abnormal-situation text.
inline constexpr const char* kInHourlyArchive = "часовом архиве";
inline constexpr const char* kInDailyArchive = "суточном архиве";
inline constexpr const char* kInMonthlyArchive = "месячном архиве";

// The what of each kind.
std::string FailedValuesText(int failures);
std::string ClockOffText(const ClockReading& meter, const PcDateTime& pc);
std::string AbnormalItemText(const char* where, std::uint32_t word, int records);

// The meter's clock as a date and time.
PcDateTime MeterTime(const ClockReading& clock);
// Minutes the meter's clock is ahead of the PC's (behind: negative), to the second.
double ClockDifferenceMinutes(const ClockReading& meter, const PcDateTime& pc);
bool ClockOff(const ClockReading& meter, const PcDateTime& pc, int toleranceMin);

// The list under a summary table: a heading, then one line per item; a
// line saying nothing needs attention when the list is empty.
std::string AttentionText(const std::vector<AttentionItem>& items);
// "YYYY-MM-DD hh:mm" of an item's since.
std::string SinceText(const PcDateTime& t);
// The kind's name for --json.
const char* AttentionKindName(AttentionKind kind);

}  // namespace talvik::summary
