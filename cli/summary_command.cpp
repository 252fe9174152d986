#include "summary_command.h"

#include <QCommandLineParser>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli_dates.h"
#include "cli_options.h"
#include "platform_paths.h"
#include "reading_store.h"
#include "store_location.h"
#include "stored_month.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli summary МЕСЯЦ [--out КАТАЛОГ] [--csv] [--db URL] [--clock-tolerance МИН]\n"
    "Сводка потребления за месяц ГГГГ-ММ (или last-month) по всем приборам базы показаний, без обмена\n"
    "с прибором: тепло по системам, масса (объем) по каналам, наработка, время НС, дни без суточной\n"
    "записи, последнее чтение, итоги. Файл svodka_ГГГГ_ММ.txt в каталоге отчетов (cp1251), с --csv\n"
    "и svodka_ГГГГ_ММ.csv; та же таблица в stdout, под ней — приборы, требующие внимания.\n"
    "  --out КАТАЛОГ  каталог отчетов (по умолчанию <корень>/arc/)\n"
    "  --csv          таблица CSV рядом, как копии отчетов (UTF-8 с BOM, \";\")\n"
    "  --db URL       база показаний (по умолчанию $TALVIK_DB, файл настроек, иначе <корень>/talvik.sqlite)\n"
    "  --clock-tolerance МИН  часы прибора, расходящиеся с ПК больше чем на МИН минут, в списке внимания\n"
    "                 (по умолчанию 5)\n"
    "Коды выхода: 0 данные всех приборов полные, 1 у части приборов неполные данные,\n"
    "2 неверные параметры, 3 база не открылась или файл не записан.\n";
const char kWritten[] = "Сводка записана: %s";

SummaryOutput Usage(const QString& why) {
  return {kExitUsage, {}, "talvarc-cli summary: " + why.toStdString() + "\nСправка: talvarc-cli summary --help\n"};
}

SummaryOutput NoStore(const QString& why) { return {kExitCannotOpen, {}, "talvarc-cli summary: " + why.toStdString() + "\n"}; }

}  // namespace

SummaryOutput RunSummaryCommand(const QStringList& arguments, char separator, const PcDateTime& now) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : {"out", "db", "clock-tolerance"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"csv", "help"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  args.removeAt(1);  // "summary"
  if (!parser.parse(args)) return Usage(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  for (const char* name : {"out", "db", "clock-tolerance"})
    if (parser.values(QString::fromLatin1(name)).size() > 1)
      return Usage(QString::fromUtf8(kGivenTwiceText).arg(QString::fromLatin1(name)));
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1) return Usage(QStringLiteral("нужен один месяц ГГГГ-ММ или last-month"));
  const std::optional<PcDateTime> month = ResolveMonth(positional.front().toStdString(), now);
  if (!month) return Usage(QStringLiteral("месяц ГГГГ-ММ или last-month, а не \"%1\"").arg(positional.front()));
  int tolerance = kDefaultClockToleranceMin;
  if (parser.isSet(QStringLiteral("clock-tolerance"))) {
    QString why;
    const auto minutes = ClockToleranceMinutes(parser.value(QStringLiteral("clock-tolerance")), why);
    if (!minutes) return Usage(why);
    tolerance = *minutes;
  }
  const std::filesystem::path out = parser.isSet(QStringLiteral("out"))
                                        ? std::filesystem::path(parser.value(QStringLiteral("out")).toStdString())
                                        : ReportDirectory();
  std::error_code ec;
  if (!std::filesystem::is_directory(out, ec))
    return NoStore(QStringLiteral("каталог отчетов не найден: %1").arg(QString::fromStdString(out.string())));

  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  if (!choice.location) return Usage(choice.error);
  ReadingStore store(*choice.location);
  if (const QString why = store.Open(ReadingStore::OpenMode::ReadOnly); !why.isEmpty()) return NoStore(why);

  const summary::StoredMonth gathered =
      summary::GatherMonth(store, month->year, month->month, tolerance);
  if (!gathered.error.isEmpty()) return NoStore(gathered.error);
  const summary::WrittenSummary written = summary::WriteSummary(out, month->year, month->month, gathered.meters,
                                                                parser.isSet(QStringLiteral("csv")), separator);
  if (!written.error.isEmpty()) return NoStore(written.error);
  SummaryOutput result;
  result.out = written.lines + "\n" + summary::AttentionText(gathered.attention);
  result.err = "talvarc-cli: " + QString::asprintf(kWritten, written.text.string().c_str()).toStdString() + "\n";
  if (summary::AnyIncomplete(gathered.meters)) result.exitCode = kExitSomeFailed;
  return result;
}

}  // namespace talvik::cli
