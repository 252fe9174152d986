/*
 * Puts what needs a person into words and does the clock arithmetic behind it. The text helpers
 * fill Russian format strings, and AttentionText sets finished items under a heading, one line
 * each, taking the line's form from which of node, name and serial are filled. Clock checks work
 * in whole seconds: ClockDifferenceMinutes subtracts, ClockOff holds the result against a
 * tolerance, and ClockOffText prints it rounded, so test and text rest on the same difference.
 */
#include "attention_list.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "abnormal_flags.h"
#include "meter_clock.h"
#include "meter_frame.h"
#include "utf8_cut.h"

namespace talvik::summary {

namespace {

// A name or a reason in a line of its own is cut to this many bytes, at a character's start.
constexpr std::size_t kNameBytes = 240;
const char kHeading[] = "Требуют внимания:";
const char kNothing[] = "Требуют внимания: нет";
const char kNodeLine[] = "  Узел %d (%s): %s, с %s";
const char kMeterLine[] = "  Прибор %s%s: %s, с %s";
const char kNamedNodeLine[] = "  Узел \"%s\": %s, с %s";  // a node of the pollers' rounds, known by name
const char kFailedValues[] = "сбоев обмена: %d (значения не считаны)";
const char kClockOff[] = "часы прибора расходятся с ПК на %s мин (прибор %s, ПК %s)";
const char kAbnormal[] = "НС в %s: %s (записей: %d)";

struct KindRow {
  AttentionKind kind;
  const char* json;
};
// A new kind needs a row here and a larger array size; AttentionKindName returns an empty string
// for a kind it does not find.
constexpr std::array<KindRow, 15> kKinds{{
    {AttentionKind::NoAnswer, "no-answer"},
    {AttentionKind::FailedValues, "failed-values"},
    {AttentionKind::Clock, "clock"},
    {AttentionKind::Abnormal, "abnormal"},
    {AttentionKind::NoIdentification, "no-identification"},
    {AttentionKind::FormatChanged, "format-changed"},
    {AttentionKind::Snapshot, "snapshot"},
    {AttentionKind::CounterBackwards, "counter-backwards"},
    {AttentionKind::DailyRecords, "daily-records"},
    {AttentionKind::MainsOff, "mains-off"},
    {AttentionKind::NoConsumption, "no-consumption"},
    {AttentionKind::NotRead, "not-read"},
    {AttentionKind::MonthlyRecord, "monthly-record"},
    {AttentionKind::SerialClash, "serial-clash"},
    {AttentionKind::NodeNotRead, "node-not-read"},
}};

template <class... A>
std::string Format(const char* format, A... args) {
  // The arguments pass through C varargs, so strings must come as c_str(). The result ends at 1023
  // bytes, which is why AttentionText cuts long names and serials before they get here.
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string StampSeconds(const PcDateTime& t) {
  return Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The labels of the set bits, one blank apart.
std::string Labels(std::uint32_t word) {
  // A blank is kept only after a non-blank, which drops leading blanks and shrinks runs to one;
  // the last loop removes the one that may be left at the end.
  std::string text;
  for (const char c : AbnormalFullText(word))
    if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Whole seconds since the calendar's day 0: exact, where a day's fraction is not.
long long Seconds(const PcDateTime& t) {
  // Only midnight goes through the floating-point day number, and rounding makes it a whole day;
  // the time is then added in integers, so 01:01:01 adds exactly 3661.
  const auto days = static_cast<long long>(std::llround(ToDateNumber(PcDateTime{t.year, t.month, t.day, 0, 0, 0})));
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

std::string FailedValuesText(int failures) { return Format(kFailedValues, failures); }

std::string ClockOffText(const ClockReading& meter, const PcDateTime& pc) {
  // Whole minutes with their sign; under half a minute is "0", never "-0".
  const long long minutes = std::llround(ClockDifferenceMinutes(meter, pc));
  // Zero is handled apart because %+lld would print it as "+0". A meter 90 s behind gives -1.5 and
  // shows "-2"; one 20 s behind shows "0".
  const std::string shown = minutes == 0 ? std::string("0") : Format("%+lld", minutes);
  return Format(kClockOff, shown.c_str(), StampSeconds(MeterTime(meter)).c_str(), StampSeconds(pc).c_str());
}

std::string AbnormalItemText(const char* where, std::uint32_t word, int records) {
  return Format(kAbnormal, where, Labels(word).c_str(), records);
}

PcDateTime MeterTime(const ClockReading& c) { return MeterClockTime(c); }

double ClockDifferenceMinutes(const ClockReading& meter, const PcDateTime& pc) {
  return static_cast<double>(Seconds(MeterTime(meter)) - Seconds(pc)) / 60.0;
}

bool ClockOff(const ClockReading& meter, const PcDateTime& pc, int toleranceMin) {
  // The limit itself still passes: with a tolerance of 5, 300 s is not off but 301 s is, although
  // the text then shows 5 minutes.
  return std::fabs(ClockDifferenceMinutes(meter, pc)) > toleranceMin;
}

std::string SinceText(const PcDateTime& t) {
  return Format("%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}

std::string AttentionText(const std::vector<AttentionItem>& items) {
  if (items.empty()) return std::string(kNothing) + "\n";
  std::string text = std::string(kHeading) + "\n";
  for (const AttentionItem& i : items) {
    const std::string what = InlineClause(i.what, kNameBytes);
    const std::string name = CutUtf8(i.name, kNameBytes);
    // A directory number wins over everything else. Without one, a name with no serial is a node
    // known by name, and the rest are meters, whose name follows the serial in brackets when there
    // is one.
    if (i.node > 0) {
      text += Format(kNodeLine, i.node, name.c_str(), what.c_str(), SinceText(i.since).c_str());
    } else if (i.serial.empty() && !name.empty()) {
      text += Format(kNamedNodeLine, name.c_str(), what.c_str(), SinceText(i.since).c_str());
    } else {
      const std::string named = name.empty() ? std::string() : " (" + name + ")";
      text += Format(kMeterLine, CutUtf8(i.serial, kNameBytes).c_str(), named.c_str(), what.c_str(),
                     SinceText(i.since).c_str());
    }
    text += "\n";
  }
  return text;
}

const char* AttentionKindName(AttentionKind kind) {
  for (const KindRow& row : kKinds)
    if (row.kind == kind) return row.json;
  return "";
}

}  // namespace talvik::summary
