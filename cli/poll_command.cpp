// talvarc-cli poll: the options of one poller of a shared round, then the run.
#include <QDir>

#include <cstdio>
#include <filesystem>

#include "cli_options.h"
#include "fleet.h"
#include "pc_date_time.h"
#include "platform_paths.h"
#include "poll_progress.h"
#include "poller.h"
#include "round_commands.h"
#include "store_location.h"

namespace talvik::cli {

namespace {

const char kHelp[] =
    "Использование: talvarc-cli poll --round ИМЯ [--db URL] [задания] [линии] [--retries N] [--lease С]\n"
    "Один опрос обхода, общего для нескольких компьютеров через базу показаний (узлы — из talvarc-cli\n"
    "nodes import). Первый опрос создает обход ИМЯ со своими заданиями и всеми узлами базы; следующие\n"
    "присоединяются (с другими заданиями — отказ). Каждая линия берет свободный узел в аренду, читает его\n"
    "и записывает его показания одной транзакцией, пока аренда за ней; узел, чья аренда истекла (компьютер\n"
    "остановлен или потерял связь), берет другой опрос. Опрос кончается, когда в обходе нет узлов в\n"
    "очереди и в работе.\n"
    "  --round ИМЯ   имя обхода, например дата: --round $(date +%F)\n"
    "  --retries N   неудачный узел снова в очередь еще до N раз, любому опросу (по умолчанию 2, 0..10)\n"
    "  --lease С     аренда узла, секунд (по умолчанию 600, 5..86400): продлевается, пока узел читается;\n"
    "                столько же опрос ждет базу, потерявшую связь\n"
    "  задания       как у talvarc-cli: --params --current --hourly ДАТА --daily МЕСЯЦ --monthly МЕСЯЦ\n"
    "                --set-clock\n"
    "  линии         --port N или --device ПУТЬ (можно несколько) для узлов с телефоном, --parallel N —\n"
    "                всего линий, остальные — соединения TCP для узлов с адресом (по умолчанию 8)\n"
    "  --out, --csv, --quiet, --db   как у talvarc-cli\n"
    "Коды выхода: 0 все узлы обхода считаны, 1 часть узлов не считана, 2 неверные параметры или обход\n"
    "начат с другими заданиями, 3 база или каталог отчетов недоступны, 130/143 остановлен сигналом\n"
    "(узлы этого опроса сразу возвращены в очередь).\n";
const char kNoRound[] = "нужен --round ИМЯ";
const char kBadRound[] = "--round: имя обхода 1..100 знаков без перевода строки";
const char kBadRetries[] = "--retries: число 0..10, а не \"%1\"";
const char kBadLease[] = "--lease: секунд 5..86400, а не \"%1\"";
const char kNotHere[] = "%1 с poll не задается (узлы и их адреса — из базы: talvarc-cli nodes import)";
const char kNoReportDir[] = "каталог отчетов не найден: %1 (программа его не создает: mkdir -p %1)";
// The help and the two error texts above spell out these limits as plain digits, so a change here
// has to be made there too.
constexpr int kMaxRetries = 10;
constexpr int kMinLease = 5;
constexpr int kMaxLease = 86400;

// Prints at once and returns the exit code, so a caller can end with "return Usage(...)".
int Usage(const QString& why) {
  std::fprintf(stderr, "talvarc-cli poll: %s\nСправка: talvarc-cli poll --help\n", why.toStdString().c_str());
  return kExitUsage;
}

// Gives nullopt both for text that is not a whole number and for a value outside lo..hi, bounds
// included. With 5..86400, "5" gives 5, while "4" and "5s" give nullopt.
std::optional<int> IntIn(const QString& text, int lo, int hi) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

// Works in two passes: the loop takes out the options only poll has, then ParseCliOptions reads
// what is left. The report directory and the store location are settled before RunPoller, so a
// mistake in them ends the command before the round is joined.
int RunPollCommand(const QStringList& arguments, const StopFlag& stop) {
  // Our own options out, the rest read as the jobs and lines of --all-nodes.
  QStringList rest{arguments.value(0)};
  // An unset optional means the option was not given, which differs from an empty value:
  // "--round=" is set and fails the name check, while no --round at all gets its own message. If
  // an option is repeated, the last value stays.
  std::optional<QString> round, retries, lease;
  // Starts at 2, past the program name and the command word; the program name is already in rest,
  // where the parser expects it.
  for (int i = 2; i < arguments.size(); ++i) {
    const QString a = arguments[i];
    if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
      std::fputs(kHelp, stdout);
      return kExitAllRead;
    }
    bool taken = false;
    // Both spellings are taken, "--retries 3" and "--retries=3". In the second, the name has 9
    // characters, so mid(10) leaves "3".
    for (auto [name, slot] : {std::pair{"--round", &round}, std::pair{"--retries", &retries}, std::pair{"--lease", &lease}}) {
      const QString n = QString::fromLatin1(name);
      if (a == n) {
        if (i + 1 >= arguments.size()) return Usage(QStringLiteral("%1: нужно значение").arg(n));
        *slot = arguments[++i];
        taken = true;
      } else if (a.startsWith(n + QLatin1Char('='))) {
        *slot = a.mid(n.size() + 1);
        taken = true;
      }
    }
    if (taken) continue;
    // These are refused here, before the common parser could accept them. Only the exact name or
    // the name with "=" matches, so a longer option with the same beginning goes on to the parser.
    for (const char* name : {"--node", "--phone", "--all-nodes", "--tcp", "--shard", "--clock-tolerance", "--json"}) {
      const QString n = QString::fromLatin1(name);
      if (a == n || a.startsWith(n + QLatin1Char('='))) return Usage(QString::fromUtf8(kNotHere).arg(n));
    }
    rest << a;
  }
  if (!round) return Usage(QString::fromUtf8(kNoRound));
  // The name is quoted in one-line messages, which a line break would split. The length is counted
  // in UTF-16 units, not bytes.
  if (round->isEmpty() || round->size() > 100 || round->contains(QLatin1Char('\n')) || round->contains(QLatin1Char('\r')))
    return Usage(QString::fromUtf8(kBadRound));
  PollSettings settings;
  settings.round = *round;
  // Without the option, the default in PollSettings stays.
  if (retries) {
    const auto n = IntIn(*retries, 0, kMaxRetries);
    if (!n) return Usage(QString::fromUtf8(kBadRetries).arg(*retries));
    settings.retries = *n;
  }
  if (lease) {
    const auto n = IntIn(*lease, kMinLease, kMaxLease);
    if (!n) return Usage(QString::fromUtf8(kBadLease).arg(*lease));
    settings.leaseSeconds = *n;
  }
  // Added by the command itself, after the loop has refused the same option from the user.
  rest << QStringLiteral("--all-nodes");
  const ParseOutcome parsed = ParseCliOptions(rest, PcNow());
  // No options means the parser has already settled the outcome: its text goes to stdout when the
  // exit code is a success and to stderr otherwise.
  if (!parsed.options) {
    std::fputs(parsed.output.c_str(), parsed.exitCode == kExitAllRead ? stdout : stderr);
    return parsed.exitCode;
  }
  const CliOptions& o = *parsed.options;
  // The jobs become one line of text, which Join receives along with the round's name.
  settings.jobs = RoundJobs(o.jobs);
  const std::filesystem::path out = o.out.empty() ? ReportDirectory() : o.out;
  std::error_code ec;
  // Any error in looking up the path also counts as "not a directory", since the error_code form
  // does not throw.
  if (!std::filesystem::is_directory(out, ec)) {
    std::fprintf(stderr, "talvarc-cli: %s\n",
                 QString::fromUtf8(kNoReportDir).arg(QString::fromStdString(out.string())).toStdString().c_str());
    return kExitCannotOpen;
  }
  const StoreChoice choice = ChooseStoreLocation(QString::fromStdString(o.db));
  if (!choice.location) return Usage(choice.error);
  settings.store = *choice.location;
  std::vector<FleetLine> lines;
  // Only serial lines are listed here; RunPoller fills up with TCP lines to the number in
  // --parallel.
  for (const CliLine& l : o.lines) lines.push_back(SerialFleetLine(l.port, l.device));
  PollProgress progress(stderr);
  return RunPoller(o, settings, lines, out, stop, progress);
}

}  // namespace talvik::cli
