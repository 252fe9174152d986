// talvarc-cli rounds: each round's nodes by state, or each node of one round.
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

#include "cli_options.h"
#include "reading_store.h"
#include "round_commands.h"
#include "round_status.h"
#include "store_location.h"

namespace talvik::cli {

namespace {

// Returned whole on stdout by --help. Its exit codes restate what Usage and Failed return below,
// so a change to either needs the text changed too.
const char kHelp[] =
    "Использование: talvarc-cli rounds [--json] [--db URL]\n"
    "               talvarc-cli rounds --round ИМЯ --nodes [--json] [--db URL]\n"
    "Обходы в базе показаний: у каждого узлов всего, считано, не считано, в работе (по компьютерам),\n"
    "в очереди, начало и конец, и не считанные узлы; с --round ИМЯ --nodes — каждый узел обхода:\n"
    "состояние, попытки и последняя ошибка. --json: объект JSON на обход или узел.\n"
    "Коды выхода: 0 готово, 2 неверные параметры, 3 база не открылась или обхода нет.\n";

// Pairs a state word as the store keeps it with the Russian word shown in the node table.
struct StateName {
  const char* state;
  const char* text;
};
constexpr std::array<StateName, 4> kStates{{
    {"pending", "в очереди"}, {"leased", "в работе"}, {"done", "считан"}, {"failed", "не считан"}}};

// A state that is not in kStates comes back as it is, so a new state in the store shows up raw in
// the table instead of as a blank.
std::string StateText(const std::string& state) {
  for (const StateName& s : kStates)
    if (state == s.state) return s.text;
  return state;
}

// Exit code 2 with the reason and a pointer to the help on stderr; stdout stays empty, with --json
// as well.
CommandOutput Usage(const QString& why) {
  return {kExitUsage, {}, "talvarc-cli rounds: " + why.toStdString() + "\nСправка: talvarc-cli rounds --help\n"};
}

// Exit code 3 for a store that did not open and for a query that returned an error. Callers return
// this fresh output, so rows gathered before the error are dropped.
CommandOutput Failed(const QString& why) { return {kExitCannotOpen, {}, "talvarc-cli rounds: " + why.toStdString() + "\n"}; }

// Pads by QString length, not by UTF-8 bytes: "узел" is 8 bytes but counts as 4, so Cyrillic
// columns line up. Text longer than the width is kept whole.
QString Padded(const std::string& text, int width) { return QString::fromStdString(text).leftJustified(width); }

// Compact form holds no line breaks, so the added newline makes the output one object per line,
// readable line by line.
std::string Json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + "\n"; }

}  // namespace

CommandOutput RunRoundsCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : {"db", "round"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"json", "nodes", "help"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  // Without this the command word would count as a positional argument and be refused below. The
  // caller must pass at least two arguments.
  args.removeAt(1);  // "rounds"
  if (!parser.parse(args)) return Usage(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  if (!parser.positionalArguments().isEmpty())
    return Usage(QStringLiteral("лишнее \"%1\"").arg(parser.positionalArguments().front()));
  const bool nodes = parser.isSet(QStringLiteral("nodes"));
  // The two flags differ exactly when one of the options is given alone. --round without --nodes
  // is refused, and so is --nodes without a round to list.
  if (nodes != parser.isSet(QStringLiteral("round"))) return Usage(QStringLiteral("--round ИМЯ и --nodes задаются вместе"));
  const bool json = parser.isSet(QStringLiteral("json"));
  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  if (!choice.location) return Usage(choice.error);
  ReadingStore store(*choice.location);
  // An empty string means the store opened. The command only queries, so read-only is enough.
  const QString why = store.Open(ReadingStore::OpenMode::ReadOnly);
  if (!why.isEmpty()) return Failed(why);

  CommandOutput out;
  if (nodes) {
    const auto rows = poll::RoundNodes(store, parser.value(QStringLiteral("round")));
    if (!rows.error.isEmpty()) return Failed(rows.error);
    // Starts at the length of the heading "узел" and grows to the longest name, so the heading and
    // the rows share one width.
    int width = 4;
    for (const poll::RoundNodeRow& r : rows.rows) width = std::max(width, static_cast<int>(QString::fromStdString(r.name).size()));
    if (!json)
      out.out = (Padded("узел", width) + QStringLiteral("  состояние  попыток  последняя ошибка\n")).toStdString();
    for (const poll::RoundNodeRow& r : rows.rows) {
      if (json) {
        // JSON carries the stored state word, not the Russian text, and adds the failures and host
        // that the table leaves out.
        out.out += Json({{QStringLiteral("node"), QString::fromStdString(r.name)},
                         {QStringLiteral("state"), QString::fromStdString(r.state)},
                         {QStringLiteral("tries"), r.tries},
                         {QStringLiteral("failures"), r.failures},
                         {QStringLiteral("last_error"), QString::fromStdString(r.lastError)},
                         {QStringLiteral("host"), QString::fromStdString(r.host)}});
        continue;
      }
      // The widths 9 and 7 are the lengths of "состояние" and "попыток". The name and the error
      // are joined outside arg(), so a % in them is not taken for a placeholder. trimmed() drops
      // the spaces left at the end when there is no last error.
      out.out += (Padded(r.name, width) + QStringLiteral("  ") + Padded(StateText(r.state), 9) +
                  QStringLiteral("  %1  ").arg(r.tries, 7) + QString::fromStdString(r.lastError))
                     .trimmed()
                     .toStdString() +
                 "\n";
    }
    return out;
  }

  const auto rounds = poll::RoundSummaries(store);
  if (!rounds.error.isEmpty()) return Failed(rounds.error);
  int width = 5;
  for (const poll::RoundSummary& r : rounds.rows) width = std::max(width, static_cast<int>(QString::fromStdString(r.name).size()));
  if (!json)
    out.out = (Padded("обход", width) +
               QStringLiteral("  всего  считано  не считано  в работе  в очереди  начат                окончен\n"))
                  .toStdString();
  for (const poll::RoundSummary& r : rounds.rows) {
    std::vector<poll::RoundNodeRow> failed;
    // The summary holds counts only, so the names and errors of failed nodes need a second query,
    // skipped for rounds without failures.
    if (r.failed > 0) {
      const auto rows = poll::RoundNodes(store, QString::fromStdString(r.name));
      if (!rows.error.isEmpty()) return Failed(rows.error);
      for (const poll::RoundNodeRow& n : rows.rows)
        if (n.state == "failed") failed.push_back(n);
    }
    if (json) {
      QJsonObject hosts;
      for (const auto& [host, count] : r.leasedByHost) hosts.insert(QString::fromStdString(host), count);
      QJsonArray failedNames;
      for (const poll::RoundNodeRow& f : failed) failedNames.append(QString::fromStdString(f.name));
      // "ended" is null while the round has no end time, and "failed_nodes" is an empty array, not
      // absent, when nothing failed.
      out.out += Json({{QStringLiteral("round"), QString::fromStdString(r.name)},
                       {QStringLiteral("jobs"), QString::fromStdString(r.jobs)},
                       {QStringLiteral("total"), r.total},
                       {QStringLiteral("done"), r.done},
                       {QStringLiteral("failed"), r.failed},
                       {QStringLiteral("leased"), r.leased},
                       {QStringLiteral("pending"), r.pending},
                       {QStringLiteral("leased_by_host"), hosts},
                       {QStringLiteral("started"), QString::fromStdString(r.created)},
                       {QStringLiteral("ended"), r.ended.empty() ? QJsonValue() : QString::fromStdString(r.ended)},
                       {QStringLiteral("failed_nodes"), failedNames}});
      continue;
    }
    // Numbers are right-aligned to the lengths of their headings (5, 7, 10, 8, 9) and the start is
    // padded to 19, which puts the end under "окончен". For a round not yet ended, trimmed()
    // removes the padding after the start.
    out.out += (Padded(r.name, width) + QStringLiteral("  %1  %2  %3  %4  %5  %6  %7")
                                            .arg(r.total, 5)
                                            .arg(r.done, 7)
                                            .arg(r.failed, 10)
                                            .arg(r.leased, 8)
                                            .arg(r.pending, 9)
                                            .arg(QString::fromStdString(r.created).leftJustified(19))
                                            .arg(QString::fromStdString(r.ended)))
                   .trimmed()
                   .toStdString() +
               "\n";
    // Shows how the leased count splits over hosts, as " host count" pairs on one line; left out
    // when no node is leased.
    if (!r.leasedByHost.empty()) {
      std::string line = "  в работе:";
      for (const auto& [host, count] : r.leasedByHost) line += " " + host + " " + std::to_string(count);
      out.out += line + "\n";
    }
    for (const poll::RoundNodeRow& f : failed)
      out.out += "  не считан: " + f.name + (f.lastError.empty() ? "" : " (" + f.lastError + ")") + "\n";
  }
  // The exit code stays 0 even when rounds have failed nodes: it tells whether the listing worked,
  // not how the rounds went. With no rounds the table is its heading alone and the JSON output is
  // empty.
  return out;
}

}  // namespace talvik::cli
