/*
 * Picks out of a run's results what a person should look at, and writes it as text or JSON.
 * AttentionList walks the nodes in their order: a node without an answer gives one item, and one
 * that answered can give an item for failures, one for its clock and one for each abnormal entry.
 * AttentionText and AttentionRecord only render that list, so both show the same items in the same
 * order. Outcomes that stop the run give no item.
 */
#include "attention.h"

#include <QJsonArray>
#include <QString>

#include <array>
#include <cmath>
#include <cstdio>

#include "abnormal_flags.h"
#include "meter_frame.h"
#include "utf8_cut.h"

namespace talvik::cli {

namespace {

// A name or a reason in a line of its own is cut to this many bytes, at a character's start.
constexpr std::size_t kNameBytes = 240;
const char kHeading[] = "Требуют внимания:";
const char kNothing[] = "Требуют внимания: нет";
// The format strings reach snprintf through Format, so the arguments at each call must match the
// placeholders in order and type, with strings passed as c_str().
const char kItemLine[] = "  Узел %d (%s): %s, с %s";
const char kFailedValues[] = "сбоев обмена: %d (значения не считаны)";
// The plus sign in the format prints the direction as well: +12 is a meter ahead of the PC, -12
// one behind it.
const char kClockOff[] = "часы прибора расходятся с ПК на %+.0f мин (прибор %s, ПК %s)";
const char kAbnormal[] = "НС в %s: %s (записей: %d)";

struct KindRow {
  AttentionKind kind;
  const char* json;
};
// A kind without a row here would come out as an empty "kind" in the JSON record.
constexpr std::array<KindRow, 4> kKinds{{
    {AttentionKind::NoAnswer, "no-answer"},
    {AttentionKind::FailedValues, "failed-values"},
    {AttentionKind::Clock, "clock"},
    {AttentionKind::Abnormal, "abnormal"},
}};

struct ArchiveRow {
  CliJobKind kind;
  const char* where;
};
constexpr std::array<ArchiveRow, 3> kArchives{{
    {CliJobKind::Hourly, "часовом архиве"},
    {CliJobKind::Daily, "суточном архиве"},
    {CliJobKind::Monthly, "месячном архиве"},
}};

template <class... A>
std::string Format(const char* format, A... args) {
  // snprintf never writes past the buffer, so a longer text ends after 1023 bytes.
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string Stamp(const PcDateTime& t) {
  return Format("%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
}

std::string StampSeconds(const PcDateTime& t) {
  return Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The stamp packs two decimal digits each for year, month, day, hour and minute: 1104080530 is
// 2011-04-08 05:30. The seconds are not part of it and come from the reading's own field.
PcDateTime MeterTime(const ClockReading& c) {
  const MeterStamp s = c.stamp;
  return PcDateTime{2000 + static_cast<int>(s / 100000000u), static_cast<int>(s / 1000000u % 100u),
                    static_cast<int>(s / 10000u % 100u), static_cast<int>(s / 100u % 100u),
                    static_cast<int>(s % 100u), c.seconds};
}

// The labels of the set bits, one blank apart.
std::string Labels(std::uint32_t word) {
  // simplified() trims the ends and turns each run of blanks into one, so "P1>  G1>  " becomes
  // "P1> G1>".
  const QString text = QString::fromStdString(AbnormalFullText(word)).simplified();
  return text.toStdString();
}

const char* Where(CliJobKind kind) {
  for (const ArchiveRow& row : kArchives)
    if (row.kind == kind) return row.where;
  return "";
}

// A known serial number is what counts as an answer, even when later requests to the same meter
// failed.
bool Answered(const NodeResult& r) { return !r.outcome.serial.empty(); }

}  // namespace

namespace {
// Whole seconds since the calendar's day 0: exact, where a day's fraction is not.
long long Seconds(const PcDateTime& t) {
  // Only midnight is converted through the floating-point date number, and llround makes it a
  // whole day. The time is then added in integers: 05:30:10 adds 19810 seconds.
  const auto days = static_cast<long long>(std::llround(ToDateNumber(PcDateTime{t.year, t.month, t.day, 0, 0, 0})));
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}
}  // namespace

double ClockDifferenceMinutes(const ClockReading& meter, const PcDateTime& pc) {
  return static_cast<double>(Seconds(MeterTime(meter)) - Seconds(pc)) / 60.0;
}

std::vector<AttentionItem> AttentionList(const std::vector<NodeResult>& results, int clockToleranceMin) {
  std::vector<AttentionItem> items;
  for (const NodeResult& r : results) {
    const SessionOutcome& o = r.outcome;
    const auto add = [&](AttentionKind kind, std::string what, const PcDateTime& since) {
      items.push_back(AttentionItem{r.node, r.name, kind, std::move(what), since});
    };
    if (StopsTheRun(o)) continue;  // a stopped run is told by its exit code
    // Without an answer the reason is the only item, and the checks for failures, clock and flags
    // are skipped.
    if (!Answered(r)) {
      add(AttentionKind::NoAnswer, NodeResultText(r), r.started);
      continue;
    }
    if (o.failures > 0) add(AttentionKind::FailedValues, Format(kFailedValues, o.failures), r.started);
    // The clock is compared only if it was asked for and read properly; a missing or failed
    // reading gives no clock item.
    if (o.clock && o.clock->ok) {
      const double minutes = ClockDifferenceMinutes(*o.clock, o.pcAtClock);
      // The unrounded difference is compared, in both directions. With a tolerance of 5, both 5.5
      // and -5.5 are listed, but exactly 5 is not.
      if (std::fabs(minutes) > clockToleranceMin)
        add(AttentionKind::Clock,
            Format(kClockOff, minutes, StampSeconds(MeterTime(*o.clock)).c_str(), StampSeconds(o.pcAtClock).c_str()),
            o.pcAtClock);
    }
    // Each entry becomes an item with its own starting time, so one node can appear several times.
    for (const AbnormalSeen& a : r.seen.abnormal)
      add(AttentionKind::Abnormal, Format(kAbnormal, Where(a.archive), Labels(a.word).c_str(), a.records), a.since);
  }
  return items;
}

std::string AttentionText(const std::vector<AttentionItem>& items) {
  // An empty list still gives a line of text, which tells "nothing to report" from a report that
  // was not made.
  if (items.empty()) return std::string(kNothing) + "\n";
  std::string text = std::string(kHeading) + "\n";
  // Name and reason are cut to 240 bytes each, which keeps the whole line well within Format's
  // buffer.
  for (const AttentionItem& i : items)
    text += Format(kItemLine, i.node, CutUtf8(i.name, kNameBytes).c_str(), CutUtf8(i.what, kNameBytes).c_str(),
                   Stamp(i.since).c_str()) +
            "\n";
  return text;
}

QJsonObject AttentionRecord(const std::vector<AttentionItem>& items) {
  QJsonArray rows;
  // Name and reason go into the record at full length; the cut applies to the text lines only.
  for (const AttentionItem& i : items) {
    const char* kind = "";
    for (const KindRow& row : kKinds)
      if (row.kind == i.kind) kind = row.json;
    rows.append(QJsonObject{{QStringLiteral("node"), i.node},
                            {QStringLiteral("name"), QString::fromStdString(i.name)},
                            {QStringLiteral("kind"), QString::fromLatin1(kind)},
                            {QStringLiteral("what"), QString::fromStdString(i.what)},
                            {QStringLiteral("since"), QString::fromStdString(Stamp(i.since))}});
  }
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("attention")}, {QStringLiteral("items"), rows}};
}

}  // namespace talvik::cli
