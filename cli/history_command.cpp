#include "history_command.h"

#include <QCommandLineParser>

#include <array>

#include "cli_options.h"
#include "history_export.h"
#include "reading_store.h"
#include "store_location.h"
#include "store_queries.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli history --serial N (--hourly ДАТА[..ДАТА] | --daily ГГГГ-ММ[..ГГГГ-ММ] |\n"
    "                                    --monthly ГГГГ[..ГГГГ]) [--json | --csv] [--db URL]\n"
    "Записи прибора из базы показаний, без обмена с прибором: каждый час, день или месяц периода,\n"
    "\"нет в базе\" там, где ничего не записано, \"-\" на месте значения, чей обмен не удался.\n"
    "  --serial N     серийный номер прибора\n"
    "  --hourly       часовые записи дней ГГГГ-ММ-ДД (пример: --hourly 2026-12-01..2026-12-07)\n"
    "  --daily        суточные записи месяцев ГГГГ-ММ (пример: --daily 2026-11)\n"
    "  --monthly      месячные записи лет ГГГГ (пример: --monthly 2025..2026)\n"
    "  --json         один объект JSON на запись (null на месте несчитанного значения)\n"
    "  --csv          таблица CSV, как копии отчетов (UTF-8 с BOM, \";\", пустое несчитанное значение)\n"
    "  --db URL       база показаний, как у чтения прибора (по умолчанию $TALVIK_DB, файл настроек,\n"
    "                 иначе <корень>/talvik.sqlite)\n"
    "Коды выхода: 0 все записи на месте, 1 в периоде есть пропуски или несчитанные значения,\n"
    "2 неверные параметры, 3 база не открылась.\n";

struct KindOption {
  const char* name;
  ArchiveKind kind;
};
constexpr std::array<KindOption, 3> kKindOptions{{
    {"hourly", ArchiveKind::Hourly}, {"daily", ArchiveKind::Daily}, {"monthly", ArchiveKind::Monthly}}};

HistoryOutput Usage(const QString& why) {
  return {kExitUsage, {}, "talvarc-cli history: " + why.toStdString() + "\nСправка: talvarc-cli history --help\n"};
}

}  // namespace

HistoryOutput RunHistoryCommand(const QStringList& arguments, char decimalSeparator) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : {"serial", "hourly", "daily", "monthly", "db"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"json", "csv", "help"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  args.removeAt(1);  // "history"
  if (!parser.parse(args)) return Usage(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  for (const char* name : {"serial", "hourly", "daily", "monthly", "db"})
    if (parser.values(QString::fromLatin1(name)).size() > 1)
      return Usage(QString::fromUtf8(kGivenTwiceText).arg(QString::fromLatin1(name)));
  if (!parser.positionalArguments().isEmpty())
    return Usage(QStringLiteral("лишнее \"%1\"").arg(parser.positionalArguments().front()));
  const QString serial = parser.value(QStringLiteral("serial"));
  if (serial.isEmpty()) return Usage(QStringLiteral("нужен --serial N"));
  std::optional<HistoryPeriod> period;
  int kinds = 0;
  for (const KindOption& k : kKindOptions) {
    const QString name = QString::fromLatin1(k.name);
    if (!parser.isSet(name)) continue;
    ++kinds;
    QString error;
    period = ParseHistoryPeriod(k.kind, parser.value(name).toStdString(), &error);
    if (!period) return Usage(QStringLiteral("--%1: %2").arg(name, error));
  }
  if (kinds != 1) return Usage(QStringLiteral("нужен один из --hourly, --daily, --monthly"));
  const bool json = parser.isSet(QStringLiteral("json"));
  const bool csv = parser.isSet(QStringLiteral("csv"));
  if (json && csv) return Usage(QStringLiteral("--json и --csv вместе не задаются"));

  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  if (!choice.location) return Usage(choice.error);
  ReadingStore store(*choice.location);
  const std::string meter = serial.toStdString();
  const auto records = StoredRecords(store, meter, period->kind, period->from, period->to);
  if (!records.error.isEmpty()) return {kExitCannotOpen, {}, "talvarc-cli history: " + records.error.toStdString() + "\n"};
  const auto identification = LastIdentification(store, meter);
  const HistoryHeading heading = HeadingFromIdentification(identification.rows);
  const std::vector<HistorySlot> slots = HistorySlots(*period, records.rows);

  HistoryOutput result;
  if (json) result.out = HistoryJsonLines(meter, slots, heading);
  else if (csv) result.out = HistoryCsv(meter, *period, slots, heading, decimalSeparator);
  else result.out = HistoryText(meter, *period, slots, heading, decimalSeparator);
  for (const HistorySlot& s : slots) {
    if (!s.record || s.record->record.failedExchanges > 0) result.exitCode = kExitSomeFailed;
    else
      for (bool ok : s.record->record.ok) result.exitCode = ok ? result.exitCode : kExitSomeFailed;
  }
  return result;
}

}  // namespace talvik::cli
