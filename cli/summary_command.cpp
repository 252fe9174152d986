/*
 * Builds one month's table from the reading store and writes it to the report folder. Arguments
 * are checked first, then the folder, then the store is opened read-only, so a mistake ends the
 * command before any query. For each stored meter it gathers the heading, one slot per day and the
 * snapshots at both ends of the month. Formatting and writing start only after every meter has
 * been queried, so a failed query creates no file. Incomplete data still gives the files and shows
 * in the exit code.
 */
#include "summary_command.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cli_dates.h"
#include "cli_options.h"
#include "cp1251.h"
#include "history_export.h"
#include "month_summary.h"
#include "platform_paths.h"
#include "reading_store.h"
#include "store_location.h"
#include "store_queries.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli summary МЕСЯЦ [--out КАТАЛОГ] [--csv] [--db URL]\n"
    "Сводка потребления за месяц ГГГГ-ММ (или last-month) по всем приборам базы показаний, без обмена\n"
    "с прибором: тепло по системам, масса (объем) по каналам, наработка, время НС, дни без суточной\n"
    "записи, последнее чтение, итоги. Файл svodka_ГГГГ_ММ.txt в каталоге отчетов (cp1251), с --csv\n"
    "и svodka_ГГГГ_ММ.csv; та же таблица в stdout.\n"
    "  --out КАТАЛОГ  каталог отчетов (по умолчанию <корень>/arc/)\n"
    "  --csv          таблица CSV рядом, как копии отчетов (UTF-8 с BOM, \";\")\n"
    "  --db URL       база показаний (по умолчанию $TALVIK_DB, файл настроек, иначе <корень>/talvik.sqlite)\n"
    "Коды выхода: 0 данные всех приборов полные, 1 у части приборов неполные данные,\n"
    "2 неверные параметры, 3 база не открылась или файл не записан.\n";
const char kWritten[] = "Сводка записана: %s";
const char kCannotWrite[] = "не удалось записать %s: %s";

SummaryOutput Usage(const QString& why) {
  return {kExitUsage, {}, "talvarc-cli summary: " + why.toStdString() + "\nСправка: talvarc-cli summary --help\n"};
}

SummaryOutput NoStore(const QString& why) { return {kExitCannotOpen, {}, "talvarc-cli summary: " + why.toStdString() + "\n"}; }

// Whole or nothing: a summary half written is never left under its name.
bool WriteWhole(const std::filesystem::path& path, const std::string& bytes, std::string& why) {
  // The temporary file sits beside its target, which keeps the rename within one file system.
  const std::filesystem::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // A failed open, write or flush all leave the stream in a failed state, so one test covers the
    // three.
    if (!out) {
      why = "ошибка записи";
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      return false;
    }
  }
  std::error_code ec;
  // The block above has closed the stream by now. The rename replaces a summary left by an earlier
  // run.
  std::filesystem::rename(part, path, ec);
  if (ec) {
    // The text is taken before the removal, which reuses ec.
    why = ec.message();
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

// Hour 23 is part of the key: the query bounds and the equality tests on snapshots below must both
// use it.
RecordStamp Day(int year, int month, int day) { return RecordStamp{year, month, day, 23}; }

void Later(std::string& last, const std::string& readAt) {
  if (readAt > last) last = readAt;  // "YYYY-MM-DD hh:mm:ss" sorts as time
}

}  // namespace

SummaryOutput RunSummaryCommand(const QStringList& arguments, char separator, const PcDateTime& now) {
  QCommandLineParser parser;
  // Makes -csv mean --csv instead of the three short options c, s and v.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name : {"out", "db"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"csv", "help"}) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  QStringList args = arguments;
  // The program name stays at index 0, where the parser expects it and skips it.
  args.removeAt(1);  // "summary"
  if (!parser.parse(args)) return Usage(parser.errorText());
  if (parser.isSet(QStringLiteral("help"))) return {kExitAllRead, kHelp, {}};
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1) return Usage(QStringLiteral("нужен один месяц ГГГГ-ММ или last-month"));
  const std::optional<PcDateTime> month = ResolveMonth(positional.front().toStdString(), now);
  if (!month) return Usage(QStringLiteral("месяц ГГГГ-ММ или last-month, а не \"%1\"").arg(positional.front()));
  const std::filesystem::path out = parser.isSet(QStringLiteral("out"))
                                        ? std::filesystem::path(parser.value(QStringLiteral("out")).toStdString())
                                        : ReportDirectory();
  std::error_code ec;
  // The folder must already exist, as it is not created here. With ec an unreadable path counts as
  // not found instead of throwing.
  if (!std::filesystem::is_directory(out, ec))
    return NoStore(QStringLiteral("каталог отчетов не найден: %1").arg(QString::fromStdString(out.string())));

  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  // A store that cannot be chosen is a usage error (exit 2); one that is chosen but does not open
  // ends with exit 3.
  if (!choice.location) return Usage(choice.error);
  ReadingStore store(*choice.location);
  if (const QString why = store.Open(ReadingStore::OpenMode::ReadOnly); !why.isEmpty()) return NoStore(why);

  const int year = month->year, mon = month->month;
  const int days = DaysInMonth(year, mon);
  // January borrows from the year before: for 2012-01 these are 2011 and 12, and prevLast is 31.
  const int prevYear = mon == 1 ? year - 1 : year, prevMonth = mon == 1 ? 12 : mon - 1;
  const int prevLast = DaysInMonth(prevYear, prevMonth);

  const StoreRows<StoredMeter> meters = StoredMeters(store);
  if (!meters.error.isEmpty()) return NoStore(meters.error);
  std::vector<summary::MeterMonth> rows;
  for (const StoredMeter& meter : meters.rows) {
    summary::MeterMonth m;
    m.node = meter.node;
    m.serial = meter.serial;
    const auto identification = LastIdentification(store, meter.serial);
    if (!identification.error.isEmpty()) return NoStore(identification.error);
    const HistoryHeading heading = HeadingFromIdentification(identification.rows);
    m.unit = heading.unit;
    m.volume = heading.volume;
    m.format = heading.format;
    // A day without a stored record stays nullopt, which keeps it apart from a record that holds
    // zeros.
    m.days.assign(static_cast<std::size_t>(days), std::nullopt);
    const auto records = StoredRecords(store, meter.serial, ArchiveKind::Daily, Day(year, mon, 1), Day(year, mon, days));
    if (!records.error.isEmpty()) return NoStore(records.error);
    for (const HistoryRecord& r : records.rows) {
      // Guards the index below: day 1 goes to slot 0, and a day outside the month is dropped.
      if (r.stamp.day < 1 || r.stamp.day > days) continue;
      m.days[static_cast<std::size_t>(r.stamp.day - 1)] = r.record;
      Later(m.lastRead, r.readAt);
    }
    // The month runs between two snapshots: for March 2011 they are those of 28 February and 31
    // March. Days in between come back too but only move lastRead forward.
    const auto snapshots =
        StoredSnapshots(store, meter.serial, Day(prevYear, prevMonth, prevLast), Day(year, mon, days));
    if (!snapshots.error.isEmpty()) return NoStore(snapshots.error);
    for (const HistorySnapshot& s : snapshots.rows) {
      if (s.day == Day(prevYear, prevMonth, prevLast)) m.start = s.snapshot;
      if (s.day == Day(year, mon, days)) m.end = s.snapshot;
      Later(m.lastRead, s.readAt);
    }
    rows.push_back(std::move(m));
  }

  const CounterDivisor divisor;
  const std::vector<std::string> lines = summary::SummaryLines(year, mon, rows, divisor, separator);
  SummaryOutput result;
  std::string bytes;
  for (const std::string& line : lines) {
    // The file gets code page 1251 with CR LF, while stdout gets the same lines in UTF-8 with LF.
    bytes += Cp1251(line) + "\r\n";
    result.out += line + "\n";
  }
  const std::filesystem::path text = out / summary::SummaryFileName(year, mon, ".txt");
  std::string why;
  if (!WriteWhole(text, bytes, why)) return NoStore(QString::asprintf(kCannotWrite, text.string().c_str(), why.c_str()));
  result.err = "talvarc-cli: " + QString::asprintf(kWritten, text.string().c_str()).toStdString() + "\n";
  if (parser.isSet(QStringLiteral("csv"))) {
    const std::filesystem::path csv = out / summary::SummaryFileName(year, mon, ".csv");
    // If this fails the text file is already in place, but the caller gets only the error: NoStore
    // returns a new output without the table.
    if (!WriteWhole(csv, summary::SummaryCsv(year, mon, rows, divisor, separator), why))
      return NoStore(QString::asprintf(kCannotWrite, csv.string().c_str(), why.c_str()));
  }
  // One incomplete meter is enough for exit 1; the files stay written.
  for (const summary::MeterMonth& m : rows)
    if (!summary::Figures(m, divisor).complete) result.exitCode = kExitSomeFailed;
  return result;
}

}  // namespace talvik::cli
