#include "all_nodes.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli_options.h"
#include "dial_text.h"
#include "utf8_cut.h"

namespace talvik::cli {

namespace {

const char kNodeHead[] = "Узел %d (%s)";
const char kRetryHead[] = "Повтор: узел %d (%s)";
const std::array<const char*, 8> kColumns{"Узел", "Название", "Зав.номер", "Заданий", "Сбоев", "Секунд", "Файлы",
                                          "Итог"};
const char kRead[] = "считан";
const char kSkipped[] = "пропущен: %s";
const char kReadOnRetry[] = "считан со 2-й попытки";

// A node whose connection could not be made is one node's failure; a
// report file that cannot be written, a usage error or a signal end the run.
bool Stopping(const SessionOutcome& o) {
  return o.exitCode >= kExitSignalBase || (o.exitCode == kExitCannotOpen && !o.callFailed) ||
         o.exitCode == kExitUsage;
}

// A node's name in a line of its own is cut to this many bytes, at a
// character's start.
constexpr std::size_t kHeadNameBytes = 240;

std::string Head(const char* format, int node, const std::string& name) {
  char line[320];
  std::snprintf(line, sizeof line, format, node, CutUtf8(name, kHeadNameBytes).c_str());
  return line;
}

}  // namespace

std::vector<NodeResult> ReadAllNodes(const NodeDirectory& nodes, MeterSession& session, CliHost& host) {
  std::vector<NodeResult> results;
  for (int n = 1; n <= nodes.count; ++n) {
    NodeResult r{n, nodes.names[static_cast<std::size_t>(n)], {}, 1};
    host.Note(Head(kNodeHead, n, r.name));
    const std::string& phone = nodes.phones[static_cast<std::size_t>(n)];
    // A node reached by a call but without a dial line is not called (nor
    // tried again): an empty phone would read the modem's own echo as a meter.
    const std::string problem =
        nodes.addresses[static_cast<std::size_t>(n)].empty() ? DialTextProblem(phone) : std::string();
    if (!problem.empty()) {
      r.outcome.exitCode = kExitSomeFailed;
      char line[640];
      std::snprintf(line, sizeof line, kSkipped, problem.c_str());
      r.outcome.message = line;
      r.skipped = true;
      host.Note(r.outcome.message);
      results.push_back(r);
      continue;
    }
    r.outcome = session.RunNode(nodes, n);
    if (!r.outcome.message.empty()) host.Note(r.outcome.message);
    results.push_back(r);
    if (Stopping(r.outcome)) return results;
  }
  for (NodeResult& r : results) {
    if (r.outcome.exitCode == kExitAllRead || r.skipped) continue;
    host.Note(Head(kRetryHead, r.node, r.name));
    r.outcome = session.RunNode(nodes, r.node);
    r.attempts = 2;
    if (!r.outcome.message.empty()) host.Note(r.outcome.message);
    if (Stopping(r.outcome)) break;
  }
  return results;
}

std::string SummaryTable(const std::vector<NodeResult>& results) {
  std::vector<QStringList> rows;
  QStringList head;
  for (const char* c : kColumns) head << QString::fromUtf8(c);
  rows.push_back(head);
  for (const NodeResult& r : results) {
    const SessionOutcome& o = r.outcome;
    QStringList files;
    for (const std::string& f : o.files) files << QString::fromStdString(f);
    QString result = o.exitCode == kExitAllRead ? QString::fromUtf8(r.attempts > 1 ? kReadOnRetry : kRead)
                                                : QString::fromStdString(o.message);
    if (o.exitCode == kExitSomeFailed && o.message.empty()) result = QStringLiteral("сбои обмена");
    rows.push_back({QString::number(r.node), QString::fromStdString(r.name),
                    o.serial.empty() ? QStringLiteral("-") : QString::fromStdString(o.serial),
                    QString::number(o.jobsDone), QString::number(o.failures), QString::number(o.seconds, 'f', 1),
                    files.isEmpty() ? QStringLiteral("-") : files.join(QLatin1Char(' ')), result});
  }
  std::array<qsizetype, kColumns.size()> widths{};
  for (const QStringList& row : rows)
    for (qsizetype c = 0; c < row.size() - 1; ++c) widths[c] = std::max(widths[c], row[c].size());
  QString text;
  for (const QStringList& row : rows) {
    QString line;
    for (qsizetype c = 0; c < row.size(); ++c) {
      const bool last = c == row.size() - 1;
      line += last ? row[c] : row[c].leftJustified(widths[c]) + QStringLiteral("  ");
    }
    text += line + QLatin1Char('\n');
  }
  return text.toStdString();
}

QJsonObject SummaryRecord(const std::vector<NodeResult>& results) {
  QJsonArray rows;
  for (const NodeResult& r : results) {
    const SessionOutcome& o = r.outcome;
    QJsonArray files;
    for (const std::string& f : o.files) files.append(QString::fromStdString(f));
    rows.append(QJsonObject{{QStringLiteral("node"), r.node},
                            {QStringLiteral("name"), QString::fromStdString(r.name)},
                            {QStringLiteral("serial"), QString::fromStdString(o.serial)},
                            {QStringLiteral("jobs"), o.jobsDone},
                            {QStringLiteral("failures"), o.failures},
                            {QStringLiteral("seconds"), o.seconds},
                            {QStringLiteral("files"), files},
                            {QStringLiteral("attempts"), r.attempts},
                            {QStringLiteral("exitCode"), o.exitCode},
                            {QStringLiteral("message"), QString::fromStdString(o.message)}});
  }
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("summary")}, {QStringLiteral("nodes"), rows}};
}

int AllNodesExitCode(const std::vector<NodeResult>& results) {
  for (const NodeResult& r : results)
    if (Stopping(r.outcome)) return r.outcome.exitCode;
  const bool all = std::all_of(results.begin(), results.end(),
                               [](const NodeResult& r) { return r.outcome.exitCode == kExitAllRead; });
  return all ? kExitAllRead : kExitSomeFailed;
}

}  // namespace talvik::cli
