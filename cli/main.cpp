// talvarc-cli: the jobs of talvarc without a window, for scripts and timers:
// one meter on a line or a GSM call, or every node of the directory.
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "job_records.h"
#include "all_nodes.h"
#include "attention.h"
#include "cli_host.h"
#include "cli_options.h"
#include "cp1251.h"
#include "dial_text.h"
#include "history_command.h"
#include "round_commands.h"
#include "summary_command.h"
#include "fleet.h"
#include "fleet_progress.h"
#include "line_factory.h"
#include "line_session.h"
#include "pc_date_time.h"
#include "meter_session.h"
#include "node_directory.h"
#include "platform_paths.h"
#include "port_open_diagnosis.h"
#include "shard.h"
#include "qt_translations.h"
#include "stoppable_line.h"
#include "store_job.h"
#include "talvarc_state.h"

namespace {

using namespace talvik;
using namespace talvik::cli;

#ifdef _WIN32
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
#else
bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }
#endif

StopFlag gStopSignal{0};
void OnStopSignal(int signal) { gStopSignal = signal; }

const char kNoReportDir[] = "каталог отчетов не найден: %s (программа его не создает: mkdir -p %s)";
const char kNoNode[] = "узла %d нет в справочнике %s (узлов: %d)";
const char kNodePhone[] = "узел %d: %s";
const char kNoNodes[] = "в справочнике %s нет узлов";
const char kFailures[] = "сбоев обмена: %d (запросов %d, таймаутов %d, ошибок %d)";
const char kNodesBeyond[] =
    "в справочнике объявлено узлов: %d (%s); узлы с %d-го по %d-й не читаются: их не больше %d";
const char kNodeWithoutAddress[] = "у узла %d нет адреса ip_%d в справочнике %s: нужен --port N или --device ПУТЬ для его телефона";

std::string gLastError;  // what --json's error object says

void Error(const std::string& text) {
  std::fprintf(stderr, "talvarc-cli: %s\n", text.c_str());
  gLastError = text;
}

// With --json, a run that ends with bad usage, a port or file that cannot
// be used, a failed call or a meter that never answered leaves one object
// saying why on stdout.
int End(bool json, int exitCode) {
  if (json && (exitCode == kExitUsage || exitCode == kExitCannotOpen || exitCode == kExitCallFailed ||
               exitCode == kExitMeterSilent || exitCode == kExitNotStored)) {
    const QJsonObject error{{QStringLiteral("error"), JsonText(gLastError)},
                            {QStringLiteral("exit"), exitCode}};
    std::printf("%s\n", QJsonDocument(error).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
  }
  return exitCode;
}

template <class... A>
std::string Format(const char* format, A... args) {
  char line[1024];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

void CatchStopSignals() {
#ifdef _WIN32
  // Ctrl-C (and Ctrl-Break) reach the C runtime as SIGINT.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#else
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a running wait ends on its own time: the exchange under way finishes
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
#endif
}

// Every node of the directory (of the shard) over every line given, then
// the summary table and the attention list.
int RunAllNodes(const CliOptions& o, const NodeDirectory& nodes, const std::filesystem::path& out, ProgressStyle style,
                const StoreChoice& store, const std::function<void(const QJsonObject&)>& emit) {
  const std::vector<int> numbers = ShardNodes(nodes, o.shard);
  // Nodes past the directory's 255 have no place: told, and the run is not complete.
  const bool beyond = nodes.declared > kMaxNodes;
  const std::string beyondText = beyond ? Format(kNodesBeyond, nodes.declared, NodeDirectoryPath().string().c_str(),
                                                 kMaxNodes + 1, nodes.declared, kMaxNodes)
                                        : std::string();
  if (beyond) Error(beyondText);
  const PcDateTime started = PcNow();
  FleetProgress progress(style, stderr, stdout, o.json, static_cast<int>(numbers.size()));
  std::vector<FleetLine> lines;
  for (const CliLine& l : o.lines) lines.push_back(SerialFleetLine(l.port, l.device));
  const FleetRun run = RunFleet(FleetSetup{o, nodes, numbers, out, lines, gStopSignal, progress, SessionTimes{}, &store});

  std::vector<PlannedNode> planned;
  for (int n : numbers) planned.push_back({n, nodes.names[static_cast<std::size_t>(n)], started});
  const std::vector<AttentionItem> attention = AttentionList(run.results, o.clockToleranceMin, planned);
  if (o.json) {
    emit(SummaryRecord(run.results));
    emit(AttentionRecord(attention));
  } else {
    std::fputs(SummaryTable(run.results).c_str(), stdout);
    std::fputs(("\n" + AttentionText(attention)).c_str(), stdout);
    std::fflush(stdout);
  }
  int exitCode = AllNodesExitCode(run.results);
  int failures = 0;  // the jobs' own count of the exchanges that used up their attempts
  for (const NodeResult& r : run.results) {
    failures += r.outcome.failures;
    if (r.outcome.exitCode == exitCode && !r.outcome.message.empty()) gLastError = r.outcome.message;
  }
  if (beyond && exitCode == kExitAllRead) {
    exitCode = kExitSomeFailed;
    gLastError = beyondText;
  }
  if (run.linesFailed > 0 && exitCode < kExitSignalBase) {
    exitCode = kExitCannotOpen;  // the line's message was said as it failed
    gLastError = run.lineError;
  }
  const LinkCounters& c = run.counters;
  if (exitCode == kExitSomeFailed && (failures > 0 || c.timeouts > 0))
    Error(Format(kFailures, failures, c.requests, c.timeouts, c.errors));
  // A stop that came while the last calls were hung up still ends the run as a stop.
  if (gStopSignal != 0 && exitCode < kExitSignalBase) exitCode = kExitSignalBase + gStopSignal;
  return End(o.json, exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  LoadQtTranslations(app);  // the parser's own errors in Russian too
  QCoreApplication::setApplicationName(QStringLiteral("talvarc-cli"));
  if (QCoreApplication::arguments().value(1) == QStringLiteral("summary")) {
    CliHost plain(ProgressStyle::Quiet, stderr);
    const SummaryOutput summary = RunSummaryCommand(QCoreApplication::arguments(), plain.DecimalSeparator(), PcNow());
    std::fwrite(summary.out.data(), 1, summary.out.size(), stdout);
    std::fputs(summary.err.c_str(), stderr);
    return summary.exitCode;
  }
  const QString command = QCoreApplication::arguments().value(1);
  if (command == QStringLiteral("nodes") || command == QStringLiteral("rounds")) {
    const CommandOutput result = command == QStringLiteral("nodes") ? RunNodesCommand(QCoreApplication::arguments())
                                                                    : RunRoundsCommand(QCoreApplication::arguments());
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fputs(result.err.c_str(), stderr);
    return result.exitCode;
  }
  if (command == QStringLiteral("poll")) {
    CatchStopSignals();
    return RunPollCommand(QCoreApplication::arguments(), gStopSignal);
  }
  if (QCoreApplication::arguments().value(1) == QStringLiteral("history")) {
    CliHost plain(ProgressStyle::Quiet, stderr);
    const HistoryOutput history =
        RunHistoryCommand(QCoreApplication::arguments(), plain.DecimalSeparator(),
                          [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    std::fwrite(history.out.data(), 1, history.out.size(), stdout);
    std::fputs(history.err.c_str(), stderr);
    return history.exitCode;
  }
  const ParseOutcome parsed = ParseCliOptions(QCoreApplication::arguments(), PcNow());
  if (!parsed.options) {
    std::fputs(parsed.output.c_str(), parsed.exitCode == kExitAllRead ? stdout : stderr);
    // The reason is the first line, after the program's name.
    const std::string prefix = "talvarc-cli: ";
    const std::string first = parsed.output.substr(0, parsed.output.find('\n'));
    gLastError = first.rfind(prefix, 0) == 0 ? first.substr(prefix.size()) : first;
    return End(QCoreApplication::arguments().contains(QStringLiteral("--json")), parsed.exitCode);
  }
  const CliOptions& o = *parsed.options;

  const std::filesystem::path out = o.out.empty() ? ReportDirectory() : o.out;
  std::error_code ec;
  if (!std::filesystem::is_directory(out, ec)) {
    Error(Format(kNoReportDir, out.string().c_str(), out.string().c_str()));
    return End(o.json, kExitCannotOpen);
  }

  NodeDirectory nodes;
  if (o.node > 0 || o.allNodes) {
    LoadNodeDirectory(NodeDirectoryPath(), nodes);
    if (o.allNodes && nodes.count == 0) {
      Error(Format(kNoNodes, NodeDirectoryPath().string().c_str()));
      return End(o.json, kExitUsage);
    }
    if (o.node > nodes.count) {
      Error(Format(kNoNode, o.node, NodeDirectoryPath().string().c_str(), nodes.count));
      return End(o.json, kExitUsage);
    }
    // A node reached by a call needs a dial line; one with an address does not.
    if (o.node > 0 && nodes.addresses[static_cast<std::size_t>(o.node)].empty()) {
      const std::string problem = DialTextProblem(nodes.phones[static_cast<std::size_t>(o.node)]);
      if (!problem.empty()) {
        Error(Format(kNodePhone, o.node, problem.c_str()));
        return End(o.json, kExitUsage);
      }
    }
  }
  // Without a serial line only nodes with an address can be read.
  const bool serialGiven = o.port > 0 || !o.device.empty();
  if (!serialGiven && !o.tcp) {
    for (int n = o.allNodes ? 1 : o.node; n <= (o.allNodes ? nodes.count : o.node); ++n) {
      if (!nodes.addresses[static_cast<std::size_t>(n)].empty()) continue;
      // Neither phone nor address: the fleet skips it and reads the others.
      if (o.allNodes && nodes.phones[static_cast<std::size_t>(n)].empty()) continue;
      Error(Format(kNodeWithoutAddress, n, n, NodeDirectoryPath().string().c_str()));
      return End(o.json, kExitUsage);
    }
  }

  // A URL given here and refused (a password in it) stops the run; one from
  // the environment or the settings leaves the jobs running, each saying so.
  const StoreChoice storeChoice = ChooseStoreLocation(QString::fromStdString(o.db));
  if (!o.db.empty() && !storeChoice.location) {
    Error(storeChoice.error.toStdString());
    return End(o.json, kExitUsage);
  }
  JobStore store(storeChoice);

  CatchStopSignals();
  const ProgressStyle style = o.quiet ? ProgressStyle::Quiet
                              : StderrIsTerminal() ? ProgressStyle::Bar
                                                      : ProgressStyle::Lines;
  const auto emit = [&o](const QJsonObject& record) {
    if (!o.json) return;
    std::printf("%s\n", QJsonDocument(record).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
  };
  if (o.allNodes) return RunAllNodes(o, nodes, out, style, storeChoice, emit);

  CliHost host(style, stderr);
  const LineDescription described = o.tcp               ? LineDescription::Tcp(*o.tcp)
                                    : !o.device.empty() ? LineDescription::Device(o.device)
                                                        : LineDescription::ComPort(static_cast<std::uint8_t>(o.port));
  const std::unique_ptr<SerialLibrary> made =
      MakeLine(described, LineWaiting::kBlocking, [] { return gStopSignal != 0; });
  SerialLibrary& serial = *made;
  StoppableLine line(serial, gStopSignal);
  auto state = std::make_unique<TalvarcState>(out);
  state->files.SetCsvCopies(o.csv);
  MeterLink& link = state->link;
  link.serial = &line;
  link.pump = &host;
  link.session.portNumber = LinePortNumber(described);
  link.session.deviceAddress = o.address;
  FillParameterTable(state->parameters);
  ZeroCounters(link);
  if ((serialGiven || o.tcp) &&
      serial.OpenCom(link.session.portNumber, o.baud, kDataBits, kParityNone, kOneStopBit) != 0) {
    // A stop signal during the TCP connect ends it there, as a stop.
    if (gStopSignal != 0) return End(o.json, kExitSignalBase + gStopSignal);
    // The window's own message: the COM number, its device, why, and what to
    // do; for a TCP line the host, the port and the reason.
    PortOpenDiagnosis why = serial.OpenFailure(link.session.portNumber);
    if (why.failure == PortOpenFailure::kNone) why.failure = PortOpenFailure::kOther;
    gLastError = PortOpenMessage(why);
    std::fputs(gLastError.c_str(), stderr);
    return End(o.json, kExitCannotOpen);
  }

  MeterSession session(o, *state, line, host, emit);
  session.SetStore(&store, &nodes);
  SessionHooks hooks;
  hooks.warn = [](const std::string& text) { std::fprintf(stderr, "talvarc-cli: %s\n", text.c_str()); };
  hooks.currentTable = [](const std::string& table) {
    std::fputs(table.c_str(), stdout);
    std::fflush(stdout);
  };
  session.SetHooks(std::move(hooks));

  int exitCode = kExitAllRead;
  int failures = 0;  // the jobs' own count of the exchanges that used up their attempts
  {
    const SessionOutcome result = o.node > 0 ? session.RunNode(nodes, o.node) : session.Run(o.phone);
    if (!result.message.empty()) Error(result.message);
    exitCode = result.exitCode;
    failures = result.failures;
  }
  const LinkCounters& c = link.counters;
  if (exitCode == kExitSomeFailed && (failures > 0 || c.timeouts > 0))
    Error(Format(kFailures, failures, c.requests, c.timeouts, c.errors));
  serial.CloseCom(link.session.portNumber);
  // A stop that came while the last call was hung up still ends the run as a stop.
  if (gStopSignal != 0 && exitCode < kExitSignalBase) exitCode = kExitSignalBase + gStopSignal;
  return End(o.json, exitCode);
}
