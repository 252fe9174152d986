/*
 * Answers a query for one meter's stored records without talking to the meter. The arguments are
 * checked first, then the store is opened, the serial number is narrowed to a single meter, and
 * its records are merged with a walk over every slot of the period so that gaps show as rows. Each
 * early end goes through Failure, which shapes the error for stderr and, with --json, for stdout.
 * Rows pass through HistoryWriter to the caller's write function, or into the result when there is
 * none.
 */
#include "history_command.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

#include "cli_options.h"
#include "history_export.h"
#include "reading_store.h"
#include "store_location.h"
#include "store_queries.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli history --serial N [--node ИМЯ] (--hourly ДАТА[..ДАТА] | --daily ГГГГ-ММ[..ГГГГ-ММ] |\n"
    "                                    --monthly ГГГГ[..ГГГГ]) [--json | --csv] [--db URL]\n"
    "Записи прибора из базы показаний, без обмена с прибором: каждый час, день или месяц периода,\n"
    "\"нет в базе\" там, где ничего не записано, \"-\" на месте значения, чей обмен не удался,\n"
    "\"предварительная\" после записи, считанной до конца ее часа, суток или месяца.\n"
    "  --serial N     серийный номер прибора\n"
    "  --node ИМЯ     узел прибора, когда один номер есть у приборов нескольких узлов\n"
    "  --hourly       часовые записи дней ГГГГ-ММ-ДД (пример: --hourly 2026-12-01..2026-12-07)\n"
    "  --daily        суточные записи месяцев ГГГГ-ММ (пример: --daily 2026-11)\n"
    "  --monthly      месячные записи лет ГГГГ (пример: --monthly 2025..2026)\n"
    "  --json         один объект JSON на запись; значения по именам: {\"value\", \"unit\", \"ok\"},\n"
    "                 как у заданий чтения (null на месте несчитанного значения)\n"
    "  --csv          таблица CSV, как копии отчетов (UTF-8 с BOM, \";\", пустое несчитанное значение)\n"
    "  --db URL       база показаний, как у чтения прибора (по умолчанию $TALVIK_DB, файл настроек,\n"
    "                 иначе <корень>/talvik.sqlite)\n"
    "Коды выхода: 0 все записи на месте, 1 в периоде есть пропуски или несчитанные значения,\n"
    "или прибора нет в базе, 2 неверные параметры, 3 база не открылась.\n"
    "С --json ошибка — один объект {\"error\": текст, \"exit\": код} в stdout.\n";

const char kNoMeter[] = "прибора %1 нет в базе показаний";
const char kNoMeterAtNode[] = "прибора %1 узла «%2» нет в базе показаний";
const char kSeveralNodes[] = "прибор %1 есть в базе у нескольких узлов (%2): укажите --node";

struct KindOption {
  const char* name;
  ArchiveKind kind;
};
// The names serve both as the option names looked up in the parser and as the prefix of a period's
// error text, so they must match the options registered in RunHistoryCommand.
constexpr std::array<KindOption, 3> kKindOptions{{
    {"hourly", ArchiveKind::Hourly}, {"daily", ArchiveKind::Daily}, {"monthly", ArchiveKind::Monthly}}};

// The error as one line on stderr, and with --json as the one object a
// script reads on stdout.
HistoryOutput Failure(int exitCode, const QString& text, bool json, bool usage) {
  HistoryOutput out{exitCode, {}, "talvarc-cli history: " + text.toStdString() + "\n"};
  // The hint is for wrong arguments only; a store that fails or a meter that is not found gets the
  // bare reason.
  if (usage) out.err += "Справка: talvarc-cli history --help\n";
  if (json)
    out.out = QJsonDocument(QJsonObject{{QStringLiteral("error"), text}, {QStringLiteral("exit"), exitCode}})
                  .toJson(QJsonDocument::Compact)
                  .toStdString() +
              "\n";
  return out;
}

}  // namespace

HistoryOutput RunHistoryCommand(const QStringList& arguments, char decimalSeparator,
                                const std::function<void(const std::string&)>& write) {
  QCommandLineParser parser;
  // Makes -serial mean the same as --serial instead of a bundle of one-letter options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : {"serial", "node", "hourly", "daily", "monthly", "db"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"json", "csv", "help"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  // Left in, the command word would be taken for a stray positional argument below. The program
  // name stays at index 0, where parse expects it.
  args.removeAt(1);  // "history"
  const bool parsed = parser.parse(args);
  // After a failed parse the parser's options cannot be relied on, so the raw arguments decide
  // whether the error is also given as JSON.
  const bool json = parsed ? parser.isSet(QStringLiteral("json")) : args.contains(QStringLiteral("--json"));
  const auto usage = [json](const QString& why) { return Failure(kExitUsage, why, json, true); };
  if (!parsed) return usage(parser.errorText());
  // Comes before the required options are checked, so --help works alone.
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  // The parser accepts a repeated option and value() would quietly return the last one, so repeats
  // are refused here.
  for (const char* name : {"serial", "node", "hourly", "daily", "monthly", "db"})
    if (parser.values(QString::fromLatin1(name)).size() > 1)
      return usage(QString::fromUtf8(kGivenTwiceText).arg(QString::fromLatin1(name)));
  if (!parser.positionalArguments().isEmpty())
    return usage(QStringLiteral("лишнее \"%1\"").arg(parser.positionalArguments().front()));
  const QString serial = parser.value(QStringLiteral("serial"));
  if (serial.isEmpty()) return usage(QStringLiteral("нужен --serial N"));
  std::optional<HistoryPeriod> period;
  // Counts the kinds given, because period holds only the last one parsed. Once the count is known
  // to be 1, period is set and can be dereferenced below.
  int kinds = 0;
  for (const KindOption& k : kKindOptions) {
    const QString name = QString::fromLatin1(k.name);
    if (!parser.isSet(name)) continue;
    ++kinds;
    QString error;
    period = ParseHistoryPeriod(k.kind, parser.value(name).toStdString(), &error);
    if (!period) return usage(QStringLiteral("--%1: %2").arg(name, error));
  }
  if (kinds != 1) return usage(QStringLiteral("нужен один из --hourly, --daily, --monthly"));
  const bool csv = parser.isSet(QStringLiteral("csv"));
  if (json && csv) return usage(QStringLiteral("--json и --csv вместе не задаются"));

  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  if (!choice.location) return usage(choice.error);
  ReadingStore store(*choice.location);
  const std::string number = serial.toStdString();
  const auto meters = MetersOfSerial(store, number);
  // A failed query is told apart from an empty result: this ends with kExitCannotOpen, a meter
  // that is not found with kExitSomeFailed.
  if (!meters.error.isEmpty()) return Failure(kExitCannotOpen, meters.error, json, false);
  std::vector<StoredMeter> found;
  // Tests whether the option was given, not whether its value is empty, so an empty --node selects
  // the meter stored without a node.
  const bool byNode = parser.isSet(QStringLiteral("node"));
  for (const StoredMeter& m : meters.rows)
    if (!byNode || QString::fromStdString(m.node) == parser.value(QStringLiteral("node"))) found.push_back(m);
  if (found.empty())
    return Failure(kExitSomeFailed,
                   byNode ? QString::fromUtf8(kNoMeterAtNode).arg(serial, parser.value(QStringLiteral("node")))
                          : QString::fromUtf8(kNoMeter).arg(serial),
                   json, false);
  // One serial number may belong to meters of several nodes, and mixing their records would give a
  // false history. The error lists the nodes to choose from.
  if (found.size() > 1) {
    QStringList nodes;
    for (const StoredMeter& m : found) nodes << (m.node.empty() ? QStringLiteral("без узла") : QString::fromStdString(m.node));
    return Failure(kExitUsage, QString::fromUtf8(kSeveralNodes).arg(serial, nodes.join(QStringLiteral(", "))), json,
                   false);
  }
  const StoredMeter& meter = found.front();
  const PeriodHeading chosen = HeadingForPeriod(store, meter, *period);
  if (!chosen.error.isEmpty()) return Failure(kExitCannotOpen, chosen.error, json, false);
  const HistoryHeading& heading = chosen.heading;

  // Row by row as the store gives them: a period of any length keeps memory flat.
  HistoryOutput result;
  // Captures result by reference, so result must outlive the writer that holds this function.
  const auto out = write ? write : [&result](const std::string& text) { result.out += text; };
  const HistoryWriter::Form form = json ? HistoryWriter::Form::Json
                                   : csv ? HistoryWriter::Form::Csv
                                         : HistoryWriter::Form::Text;
  HistoryWriter writer(form, number, *period, heading, decimalSeparator, out);
  HistorySlotWalk walk(*period);
  std::string last;
  // The heading waits for the first record, so a query that fails before giving one leaves only
  // the error in the output.
  bool begun = false;
  const QString error = EachStoredRecord(
      store, meter, period->kind, period->from, period->to, Provisional::Include, [&](const HistoryRecord& r) {
        if (!begun) writer.Begin(), begun = true;
        const std::string label = HistoryLabel(r.stamp, period->kind);
        if (label == last) return true;  // a second monthly record of one month: the first stays
        // Slots before this record have nothing stored and are written as gaps. For a month with
        // records of days 1 and 3, the record of day 3 finds the walk at day 2, writes day 2
        // empty, then falls through to its own slot. This needs records in time order and labels
        // that sort as text in that same order.
        while (!walk.Done() && walk.Label() < label) {
          writer.Slot({walk.Label(), std::nullopt});
          walk.Next();
        }
        // The walk moves on only when a slot is written, so a record whose label matches no slot
        // adds no row and shifts none.
        if (!walk.Done() && walk.Label() == label) {
          writer.Slot({label, r});
          walk.Next();
        }
        last = label;
        return true;
      });
  if (!error.isEmpty()) {
    HistoryOutput failed = Failure(kExitCannotOpen, error, json, false);
    // Rows already produced are kept and the JSON error follows them. With write they have left
    // already, so the error goes the same way and out is cleared, or the caller would print it
    // twice.
    if (!write) failed.out = result.out + failed.out;
    else if (!failed.out.empty()) write(failed.out);
    if (write) failed.out.clear();
    return failed;
  }
  // No record came at all: the heading is still due, and the loop below then writes the whole
  // period as gaps. Otherwise that loop fills just the slots after the last record.
  if (!begun) writer.Begin();
  for (; !walk.Done(); walk.Next()) writer.Slot({walk.Label(), std::nullopt});
  writer.End();
  // The writer has seen every slot by now, so its verdict covers the trailing gaps too.
  result.exitCode = writer.Incomplete() ? kExitSomeFailed : kExitAllRead;
  return result;
}

}  // namespace talvik::cli
