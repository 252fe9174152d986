/*
 * Picks out of a run's results what needs a person and renders that list as JSON. A result passes
 * a chain of checks: a stopped session gives nothing, a silent meter gives one item and ends its
 * checks, and a meter that answered may give several. AttentionRecord works on the finished items
 * alone and needs no results.
 */
#include "attention.h"

#include "job_records.h"

#include <QJsonArray>
#include <QString>

#include <array>

namespace talvik::cli {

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

// A kind without a row in kArchives gives an empty string, not null, so the item text then lacks
// its place.
const char* Where(CliJobKind kind) {
  for (const ArchiveRow& row : kArchives)
    if (row.kind == kind) return row.where;
  return "";
}

// An empty serial number is what counts as no answer.
bool Answered(const NodeResult& r) { return !r.outcome.serial.empty(); }

}  // namespace

std::vector<AttentionItem> AttentionList(const std::vector<NodeResult>& results, int clockToleranceMin) {
  std::vector<AttentionItem> items;
  for (const NodeResult& r : results) {
    const SessionOutcome& o = r.outcome;
    // Fills in what the items of one node have in common; the checks below supply kind, text and
    // time.
    const auto add = [&](AttentionKind kind, std::string what, const PcDateTime& since) {
      items.push_back(AttentionItem{r.node, r.name, o.serial, kind, std::move(what), since});
    };
    if (StopsTheRun(o)) continue;  // a stopped run is told by its exit code
    if (!Answered(r)) {
      add(AttentionKind::NoAnswer, NodeResultText(r), r.started);
      continue;
    }
    if (o.failures > 0) add(AttentionKind::FailedValues, summary::FailedValuesText(o.failures), r.started);
    // The tests run left to right: the clock must be present before ok and ClockOff look into it.
    // The item is dated by the PC time of the clock reading, not by the session's start.
    if (o.clock && o.clock->ok && summary::ClockOff(*o.clock, o.pcAtClock, clockToleranceMin))
      add(AttentionKind::Clock, summary::ClockOffText(*o.clock, o.pcAtClock), o.pcAtClock);
    for (const AbnormalSeen& a : r.seen.abnormal)
      add(AttentionKind::Abnormal, summary::AbnormalItemText(Where(a.archive), a.word, a.records), a.since);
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
    // One of the two keys is written, not both: a positive node number, otherwise the serial.
    if (i.node > 0)
      row.insert(QStringLiteral("node"), i.node);
    else
      row.insert(QStringLiteral("serial"), QString::fromStdString(i.serial));
    rows.append(row);
  }
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("attention")}, {QStringLiteral("items"), rows}};
}

}  // namespace talvik::cli
