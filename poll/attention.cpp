/*
 * Turns the results of a run into a list of what needs a person, and that list into a JSON record.
 * AttentionList goes through the results in the order given, each adding no item, one or several,
 * then appends the planned nodes that have no result. AttentionRecord works from the finished
 * items alone and keeps their order. Nothing is held between calls.
 */
#include "attention.h"

#include "job_records.h"

#include <QJsonArray>
#include <QString>

#include <algorithm>
#include <array>

#include "node_exit_codes.h"

namespace talvik::poll {

namespace {

struct ArchiveRow {
  CliJobKind kind;
  const char* where;
};
constexpr std::array<ArchiveRow, 3> kArchives{{
    {CliJobKind::Hourly, summary::kInHourlyArchive},
    {CliJobKind::Daily, summary::kInDailyArchive},
    {CliJobKind::Monthly, summary::kInMonthlyArchive},
}};

const char* Where(CliJobKind kind) {
  for (const ArchiveRow& row : kArchives)
    if (row.kind == kind) return row.where;
  return "";
}

const char kNeverReached[] = "не считан: работа остановлена до его очереди";

// The serial number stands for the answer: with an empty one the node counts as silent, whatever
// its exit code.
bool Answered(const NodeResult& r) { return !r.outcome.serial.empty(); }

// Read to the end, with or without failed values: anything else (a stop, a
// line gone, a store that took nothing) leaves the node not read.
bool ReadThrough(const SessionOutcome& o) { return o.exitCode == kExitAllRead || o.exitCode == kExitSomeFailed; }

}  // namespace

std::vector<AttentionItem> AttentionList(const std::vector<NodeResult>& results, int clockToleranceMin,
                                         const std::vector<PlannedNode>& planned) {
  std::vector<AttentionItem> items;
  for (const NodeResult& r : results) {
    const SessionOutcome& o = r.outcome;
    const auto add = [&](AttentionKind kind, std::string what, const PcDateTime& since) {
      items.push_back(AttentionItem{r.node, r.name, o.serial, kind, std::move(what), since});
    };
    // One item is enough for a silent node; without the jump it could be listed a second time as
    // not read.
    if (!Answered(r) && !StopsTheRun(o)) {
      add(AttentionKind::NoAnswer, NodeResultText(r), r.started);
      continue;
    }
    if (!ReadThrough(o)) add(AttentionKind::NodeNotRead, NodeResultText(r), r.started);
    // A node stopped before it answered ends here. One stopped later goes on, so a stop after two
    // failed values gives NodeNotRead, then FailedValues.
    if (StopsTheRun(o) && !Answered(r)) continue;
    if (o.failures > 0) add(AttentionKind::FailedValues, summary::FailedValuesText(o.failures), r.started);
    if (o.clock && o.clock->ok && summary::ClockOff(*o.clock, o.pcAtClock, clockToleranceMin))
      add(AttentionKind::Clock, summary::ClockOffText(*o.clock, o.pcAtClock), o.pcAtClock);
    for (const AbnormalSeen& a : r.seen.abnormal)
      add(AttentionKind::Abnormal, summary::AbnormalItemText(Where(a.archive), a.word, a.records), a.since);
  }
  // The nodes a stop left before their turn.
  for (const PlannedNode& p : planned) {
    // Matched by node number alone: a node with a result, even a failed one, is not added again
    // from the plan.
    const bool seen = std::any_of(results.begin(), results.end(), [&p](const NodeResult& r) { return r.node == p.node; });
    if (!seen) items.push_back(AttentionItem{p.node, p.name, {}, AttentionKind::NodeNotRead, kNeverReached, p.when});
  }
  return items;
}

QJsonObject AttentionRecord(const std::vector<AttentionItem>& items) {
  QJsonArray rows;
  for (const AttentionItem& i : items) {
    QJsonObject row{{QStringLiteral("name"), QString::fromStdString(i.name)},
                    {QStringLiteral("kind"), QString::fromLatin1(summary::AttentionKindName(i.kind))},
                    {QStringLiteral("what"), JsonText(i.what)},
                    {QStringLiteral("since"), QString::fromStdString(summary::SinceText(i.since))}};
    // A row carries one key or the other: node 12 gives "node", node 0 gives "serial".
    if (i.node > 0)
      row.insert(QStringLiteral("node"), i.node);
    else
      row.insert(QStringLiteral("serial"), QString::fromStdString(i.serial));
    rows.append(row);
  }
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("attention")}, {QStringLiteral("items"), rows}};
}

}  // namespace talvik::poll
