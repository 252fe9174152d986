/*
 * Turns the results of a finished --all-nodes run into a text table, a JSON object and one exit
 * code. SummaryTable and SummaryRecord walk the same list in its given order and read the same
 * outcome fields, while AllNodesExitCode looks at the outcomes alone. The three share no state and
 * leave the list unchanged, so the order of calls is free.
 */
#include "all_nodes.h"

#include "job_records.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli_options.h"

namespace talvik::cli {

namespace {

// The order must match the cells SummaryTable pushes for a node. The widths array there takes its
// length from this one.
const std::array<const char*, 8> kColumns{"Узел", "Название", "Зав.номер", "Заданий", "Сбоев", "Секунд", "Файлы",
                                          "Итог"};
}  // namespace

// Seconds as the progress lines print them (the locale's decimal separator).
static QString SecondsText(double seconds) {
  // The text carries the C locale's separator, hence the local 8-bit decoding below.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return QString::fromLocal8Bit(text);
}

std::string SummaryTable(const std::vector<NodeResult>& results) {
  std::vector<QStringList> rows;
  QStringList head;
  for (const char* c : kColumns) head << QString::fromUtf8(c);
  // The headings go in as the first row, so they count towards the column widths like the data.
  rows.push_back(head);
  for (const NodeResult& r : results) {
    const SessionOutcome& o = r.outcome;
    QStringList files;
    for (const std::string& f : o.files) files << QString::fromStdString(f);
    const QString result = QString::fromStdString(NodeResultText(r));
    rows.push_back({QString::number(r.node), QString::fromStdString(r.name),
                    o.serial.empty() ? QStringLiteral("-") : QString::fromStdString(o.serial),
                    QString::number(o.jobsDone), QString::number(o.failures), SecondsText(o.seconds),
                    files.isEmpty() ? QStringLiteral("-") : files.join(QLatin1Char(' ')), result});
  }
  // Starts from zeros for std::max. Widths are counted on QString, not on UTF-8 bytes, where a
  // Cyrillic letter takes two and would spoil the alignment. The last column is left out because
  // it is not padded.
  std::array<qsizetype, kColumns.size()> widths{};
  for (const QStringList& row : rows)
    for (qsizetype c = 0; c < row.size() - 1; ++c) widths[c] = std::max(widths[c], row[c].size());
  QString text;
  for (const QStringList& row : rows) {
    QString line;
    for (qsizetype c = 0; c < row.size(); ++c) {
      const bool last = c == row.size() - 1;
      // Node 7 under the four-letter first heading becomes "7", three blanks of padding and two of
      // gap. The last cell stays bare, so padding adds no blanks at the line's end.
      line += last ? row[c] : row[c].leftJustified(widths[c]) + QStringLiteral("  ");
    }
    text += line + QLatin1Char('\n');
  }
  return text.toStdString();
}

// Here an empty serial stays an empty string and an empty file list an empty array, without the
// table's dashes.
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
                            {QStringLiteral("message"), JsonText(o.message)}});
  }
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("summary")}, {QStringLiteral("nodes"), rows}};
}

// A stopping outcome wins over the rest, and the first in list order counts. An empty list gives
// kExitAllRead, since all_of holds for an empty range.
int AllNodesExitCode(const std::vector<NodeResult>& results) {
  for (const NodeResult& r : results)
    if (StopsTheRun(r.outcome)) return r.outcome.exitCode;
  const bool all = std::all_of(results.begin(), results.end(),
                               [](const NodeResult& r) { return r.outcome.exitCode == kExitAllRead; });
  if (all) return kExitAllRead;
  // A node whose readings missed the store is the graver news for the centre.
  const bool notStored = std::any_of(results.begin(), results.end(),
                                     [](const NodeResult& r) { return r.outcome.exitCode == kExitNotStored; });
  return notStored ? kExitNotStored : kExitSomeFailed;
}

}  // namespace talvik::cli
