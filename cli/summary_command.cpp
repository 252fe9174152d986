/*
 * Turns a month argument into a summary built from stored readings. The arguments and the report
 * folder are checked first, then the store is opened read-only, GatherMonth collects the meters
 * and the attention list, and WriteSummary writes the files. Only after the files are written is
 * stdout filled, with either the table or one JSON object made from the same gathered meters. A
 * failure at any step ends the run through Fail, which shapes the error for people and, with
 * --json, for programs too.
 */
#include "summary_command.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "attention.h"
#include "cli_dates.h"
#include "cli_options.h"
#include "month_rules.h"
#include "platform_paths.h"
#include "reading_store.h"
#include "store_location.h"
#include "stored_month.h"
#include "summary_items.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli summary МЕСЯЦ [--out КАТАЛОГ] [--csv] [--json] [--db URL] [--reporting-day]\n"
    "                                         [--clock-tolerance МИН] [--not-read-days ДН]\n"
    "Сводка потребления за месяц ГГГГ-ММ (или last-month) по всем приборам базы показаний, без обмена\n"
    "с прибором: тепло по системам, масса (объем) по каналам, наработка, время НС, дни без суточной\n"
    "записи, последнее чтение, итоги. Единицы и знаки — по последней исправной идентификации прибора\n"
    "не позже конца периода. Файл svodka_ГГГГ_ММ.txt в каталоге отчетов (cp1251), с --csv\n"
    "и svodka_ГГГГ_ММ.csv; та же таблица в stdout, под ней — приборы, требующие внимания.\n"
    "  --out КАТАЛОГ  каталог отчетов (по умолчанию <корень>/arc/)\n"
    "  --csv          таблица CSV рядом, как копии отчетов (UTF-8 с BOM, \";\")\n"
    "  --json         в stdout один объект JSON: строки, итоги и список внимания (ошибка — объект error)\n"
    "  --db URL       база показаний (по умолчанию $TALVIK_DB, файл настроек, иначе <корень>/talvik.sqlite)\n"
    "  --reporting-day  период каждого прибора — до его отчетного дня (параметр 3), как у месячного архива\n"
    "  --clock-tolerance МИН  часы прибора, расходящиеся с ПК больше чем на МИН минут, в списке внимания\n"
    "                 (по умолчанию 5)\n"
    "  --not-read-days ДН  прибор без чтения без сбоев дольше ДН дней в списке внимания (по умолчанию 3)\n"
    "Коды выхода: 0 данные всех приборов полные, 1 у части приборов неполные данные,\n"
    "2 неверные параметры, 3 база не открылась или файл не записан.\n";
// A printf format, filled by QString::asprintf, which reads both the format and the path as UTF-8.
// kBadDays below is a QString::arg pattern instead, so the two placeholders are not
// interchangeable.
const char kWritten[] = "Сводка записана: %s";
const char kBadDays[] = "--not-read-days: дни 1..366, а не \"%1\"";
// The upper bound is also spelled out in kBadDays; change both together.
constexpr int kMaxNotReadDays = 366;

// Keeps the reason apart from its presentation, so Usage and NoStore need not know whether --json
// was given.
struct Failure {
  int exitCode;
  std::string text;
};

// stderr gets the message in both modes; with --json stdout also gets an error object with the
// text and the exit code, so a program reading stdout finds JSON on failure too. The help pointer
// is added for usage errors only and stays out of the JSON.
SummaryOutput Fail(const Failure& f, bool json) {
  SummaryOutput out{f.exitCode, {}, "talvarc-cli summary: " + f.text + "\n"};
  if (f.exitCode == kExitUsage) out.err += "Справка: talvarc-cli summary --help\n";
  // The same error object as the jobs' --json.
  if (json)
    out.out = QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromStdString(f.text)},
                                        {QStringLiteral("exit"), f.exitCode}})
                  .toJson(QJsonDocument::Compact)
                  .toStdString() +
              "\n";
  return out;
}

Failure Usage(const QString& why) { return {kExitUsage, why.toStdString()}; }
// Exit code 3 serves for the report folder and the written files as well as for the store.
Failure NoStore(const QString& why) { return {kExitCannotOpen, why.toStdString()}; }

// Rounds halves away from zero: 12.345 to 1 decimal is round(123.45) / 10 = 12.3, and -2.5 to 0
// decimals is -3. It returns a QJsonValue so that it can stand beside a null in one conditional
// expression.
QJsonValue Rounded(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

QString Period(const summary::SummaryPeriod& p) {
  return QString::fromStdString(summary::PeriodText(p));
}

// The figures by name, each rounded as the table prints it; null where the row shows a mark.
QJsonObject Figures(const summary::MeterMonth& m, const summary::MeterFigures& f, bool figures, bool abnormal) {
  QJsonObject o;
  // The key is inserted even when the value is hidden, so each row has the same set of names and a
  // reader can tell a withheld figure (null) from a real zero.
  const auto put = [&o](const char* name, bool shown, double v, int decimals) {
    o.insert(QString::fromLatin1(name), shown ? Rounded(v, decimals) : QJsonValue(QJsonValue::Null));
  };
  // The number of decimals depends on the meter and the item, so it is asked for each one; hours
  // below have a fixed two.
  put("q1", figures, f.heat[0], summary::ShownDecimals(m, summary::kHeatItems[0]));
  put("q2", figures, f.heat[1], summary::ShownDecimals(m, summary::kHeatItems[1]));
  const char* const masses[4] = {"m1", "m2", "m3", "m4"};
  for (int c = 0; c < 4; ++c) put(masses[c], figures, f.mass[c], summary::ShownDecimals(m, summary::kMassItems[c]));
  put("b1", figures, f.hours[0], 2);
  put("b2", figures, f.hours[1], 2);
  put("tns1", abnormal, f.abnormal[0], 2);
  put("tns2", abnormal, f.abnormal[1], 2);
  return o;
}

QJsonObject SummaryJson(int year, int month, const std::vector<summary::MeterMonth>& meters,
                        const std::vector<summary::AttentionItem>& attention, char separator) {
  const CounterDivisor divisor;
  QJsonArray rows;
  for (std::size_t i = 0; i < meters.size(); ++i) {
    const summary::MeterMonth& m = meters[i];
    // The same figures feed both the marks and the row, so a mark and the value it hides cannot
    // come from different calculations.
    const summary::MeterFigures f = summary::Figures(m, divisor);
    const summary::RowMarks marks = summary::MarksOf(meters, i, f, divisor, separator);
    // The two groups are hidden independently. A row with an abnormal mark but no figures mark has
    // tns1 and tns2 null while q1 to b2 keep their numbers, provided the meter is identified and
    // its figures were counted.
    QJsonObject row = Figures(m, f, m.identified && marks.figures.empty() && f.counted,
                              marks.abnormal.empty() && f.abnormalCounted);
    row.insert(QStringLiteral("serial"), QString::fromStdString(m.serial));
    row.insert(QStringLiteral("node"), QString::fromStdString(m.node));
    // Without an identification there is no unit to name, so null is given rather than a default.
    row.insert(QStringLiteral("unit"), m.identified ? QJsonValue(QString::fromStdString(m.unit.text).trimmed())
                                                    : QJsonValue(QJsonValue::Null));
    row.insert(QStringLiteral("volume"), m.volume);
    row.insert(QStringLiteral("period"), Period(m.period));
    row.insert(QStringLiteral("missing_days"), f.missingDays);
    row.insert(QStringLiteral("last_read"), QString::fromStdString(m.lastRead));
    row.insert(QStringLiteral("mark"), QString::fromStdString(marks.figures));
    row.insert(QStringLiteral("tns_mark"), QString::fromStdString(marks.abnormal));
    rows.append(row);
  }
  QJsonArray totals;
  for (const summary::SummaryTotal& t : summary::SummaryTotals(meters, divisor)) {
    // t.first only supplies the decimals; the values come from t.sum. Both flags are true, so
    // totals hold numbers and no nulls. Each total has its own unit and volume flag, which is why
    // this is an array.
    QJsonObject total = Figures(*t.first, t.sum, true, true);
    total.insert(QStringLiteral("unit"), QString::fromStdString(t.unit).trimmed());
    total.insert(QStringLiteral("volume"), t.volume);
    total.insert(QStringLiteral("meters"), t.meters);
    // Counted apart from "meters", because a meter can be in the sum of figures without being in
    // the sum of abnormal time.
    total.insert(QStringLiteral("tns_meters"), t.abnormalMeters);
    totals.append(total);
  }
  char name[16];
  std::snprintf(name, sizeof name, "%04d-%02d", year, month);
  // Only the items array is taken out of the attention record, so its other fields do not appear
  // here.
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("month-summary")},
                     {QStringLiteral("month"), QString::fromLatin1(name)},
                     {QStringLiteral("rows"), rows},
                     {QStringLiteral("totals"), totals},
                     {QStringLiteral("attention"), AttentionRecord(attention).value(QStringLiteral("items"))}};
}

}  // namespace

SummaryOutput RunSummaryCommand(const QStringList& arguments, char separator, const PcDateTime& now) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : {"out", "db", "clock-tolerance", "not-read-days"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"csv", "help", "json", "reporting-day"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  args.removeAt(1);  // "summary"
  // Looked up in the raw arguments, before parsing, because a parse error must already be reported
  // in the right form.
  const bool json = args.contains(QStringLiteral("--json"));
  if (!parser.parse(args)) return Fail(Usage(parser.errorText()), json);
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  // The parser's value() would quietly take the last of repeated options, so a second --db or
  // --out is refused rather than overriding the first.
  for (const char* name : {"out", "db", "clock-tolerance", "not-read-days"})
    if (parser.values(QString::fromLatin1(name)).size() > 1)
      return Fail(Usage(QString::fromUtf8(kGivenTwiceText).arg(QString::fromLatin1(name))), json);
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1) return Fail(Usage(QStringLiteral("нужен один месяц ГГГГ-ММ или last-month")), json);
  // now is used to resolve last-month and is also handed to the options below, so the whole run
  // works from one moment given by the caller.
  const std::optional<PcDateTime> month = ResolveMonth(positional.front().toStdString(), now);
  if (!month) return Fail(Usage(QStringLiteral("месяц ГГГГ-ММ или last-month, а не \"%1\"").arg(positional.front())), json);
  summary::MonthOptions options;
  options.now = now;
  options.separator = separator;
  options.reportingDay = parser.isSet(QStringLiteral("reporting-day"));
  // The option is written only when given; otherwise the default in MonthOptions stands. The same
  // holds for --not-read-days.
  if (parser.isSet(QStringLiteral("clock-tolerance"))) {
    QString why;
    const auto minutes = ClockToleranceMinutes(parser.value(QStringLiteral("clock-tolerance")), why);
    if (!minutes) return Fail(Usage(why), json);
    options.clockToleranceMin = *minutes;
  }
  if (parser.isSet(QStringLiteral("not-read-days"))) {
    bool ok = false;
    const QString text = parser.value(QStringLiteral("not-read-days"));
    // toInt clears ok on text that is not a whole number. "1" and "366" pass; "0", "367" and "3d"
    // are refused.
    const int days = text.toInt(&ok);
    if (!ok || days < 1 || days > kMaxNotReadDays) return Fail(Usage(QString::fromUtf8(kBadDays).arg(text)), json);
    options.notReadDays = days;
  }
  const std::filesystem::path out = parser.isSet(QStringLiteral("out"))
                                        ? std::filesystem::path(parser.value(QStringLiteral("out")).toStdString())
                                        : ReportDirectory();
  std::error_code ec;
  // The error_code overload does not throw; an unreadable or missing path simply gives false. The
  // folder is not created, and the check comes before the store is opened, so a mistyped --out
  // ends the run early.
  if (!std::filesystem::is_directory(out, ec))
    return Fail(NoStore(QStringLiteral("каталог отчетов не найден: %1").arg(QString::fromStdString(out.string()))), json);

  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  // A location that cannot be chosen is a usage error (2), while one that is chosen but does not
  // open is a store error (3).
  if (!choice.location) return Fail(Usage(choice.error), json);
  ReadingStore store(*choice.location);
  if (const QString why = store.Open(ReadingStore::OpenMode::ReadOnly); !why.isEmpty()) return Fail(NoStore(why), json);

  const summary::StoredMonth gathered = summary::GatherMonth(store, month->year, month->month, options);
  if (!gathered.error.isEmpty()) return Fail(NoStore(gathered.error), json);
  // Written before stdout is filled, so a failed write leaves no table there that could pass for a
  // finished summary.
  const summary::WrittenSummary written = summary::WriteSummary(out, month->year, month->month, gathered.meters,
                                                                parser.isSet(QStringLiteral("csv")), separator);
  if (!written.error.isEmpty()) return Fail(NoStore(written.error), json);
  SummaryOutput result;
  if (json)
    result.out = QJsonDocument(SummaryJson(month->year, month->month, gathered.meters, gathered.attention, separator))
                     .toJson(QJsonDocument::Compact)
                     .toStdString() +
                 "\n";
  else
    result.out = written.lines + "\n" + summary::AttentionText(gathered.attention);
  // Goes to stderr, so that with --json stdout remains a single object.
  result.err = "talvarc-cli: " + QString::asprintf(kWritten, written.text.string().c_str()).toStdString() + "\n";
  // Incomplete data does not stop the run: the files and the output are produced in full, and only
  // the exit code turns from 0 to 1.
  if (summary::AnyIncomplete(gathered.meters)) result.exitCode = kExitSomeFailed;
  return result;
}

}  // namespace talvik::cli
