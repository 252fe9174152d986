#include "fleet.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "base_names.h"
#include "dial_text.h"
#include "fleet_queue.h"
#include "line_factory.h"
#include "line_session.h"
#include "parameter_table.h"
#include "pc_date_time.h"
#include "port_open_diagnosis.h"
#include "stoppable_line.h"
#include "store_job.h"
#include "talvarc_state.h"

namespace talvik::poll {

namespace {

constexpr unsigned long kTickMs = 200;
const std::string kSkippedPrefix = "пропущен: ";
const char kNoPhoneNorAddress[] = "нет ни телефона, ни адреса";
const std::string kNoLineLeft = "не прочитан: не осталось линии, которая могла бы его прочесть";

// What every line shares: the queue, the base names, the results.
struct FleetShared {
  FleetQueue queue;
  BaseNameRegistry baseNames;
  std::mutex mutex;
  std::map<int, NodeResult> results;
  LinkCounters counters;
  int linesFailed = 0;
  std::string lineError;
};

// A node whose readings only missed the store was read: calling it again
// would not mend the store.
bool Failed(const SessionOutcome& o) { return o.exitCode != kExitAllRead && o.exitCode != kExitNotStored; }

bool HasAddress(const NodeDirectory& nodes, int node) {
  return !nodes.addresses[static_cast<std::size_t>(node)].empty();
}

void ReadOverLine(const FleetSetup& setup, const FleetLine& fleetLine, bool takesTcpNodes, FleetShared& shared) {
  const NodeReadOptions& o = setup.options;
  const bool slot = !fleetLine.make;  // a connection slot without a serial line
  std::unique_ptr<SerialLibrary> serial = slot ? MakeNoLine() : fleetLine.make();
  LineOfARun run(*serial, setup.stopSignal, setup.reportDirectory, fleetLine, o,
                 [&setup](const std::string& text) { setup.progress.Error(text); });
  StoppableLine& line = run.line;
  const std::unique_ptr<TalvarcState>& state = run.state;
  MeterLink& link = state->link;
  QuietHost& host = run.host;
  if (const std::string text = slot ? std::string() : run.Open(*serial, o.baud); !text.empty()) {
    setup.progress.Error(text);
    std::lock_guard lock(shared.mutex);
    if (shared.linesFailed++ == 0) shared.lineError = text;
    return;
  }

  QJsonArray jobs;
  NodeObservations seen;
  std::string current;
  int node = 0;
  const auto collect = [&jobs](const QJsonObject& record) { jobs.append(record); };
  MeterSession session(o, *state, line, host, o.json ? std::function<void(const QJsonObject&)>(collect) : nullptr,
                       setup.times);
  session.SetLineName(fleetLine.name);
  session.SetLineDevice(fleetLine.device);
  std::optional<JobStore> store;  // made here: a store's connection serves the thread that opened it
  if (setup.store != nullptr) {
    store.emplace(*setup.store);
    session.SetStore(&*store, &setup.nodes);
  }
  SessionHooks hooks;
  hooks.identified = [&](TalvarcState& s) {
    const std::string own = shared.baseNames.Claim(s.ident.baseName, node);
    if (own == s.ident.baseName) return;
    s.ident.baseName = s.files.Create(own);  // the same files under the node's own name
  };
  hooks.jobEnded = [&seen](const JobOutcome& outcome, const TalvarcState& s) { ObserveJob(outcome, s, seen); };
  hooks.currentTable = [&current](const std::string& table) { current = table; };
  hooks.warn = [&setup](const std::string& text) { setup.progress.Error(text); };  // clear of the bar
  hooks.readClock = true;
  session.SetHooks(std::move(hooks));

  // A serial line calls the nodes with a phone, and those with an address
  // when no connection slot is free to take them; a slot only the latter.
  const auto canServe = [&setup, slot, takesTcpNodes](int n) {
    if (HasAddress(setup.nodes, n)) return slot || takesTcpNodes;
    return !slot && Reachable(setup.nodes, n);
  };
  while (const std::optional<NodeTask> task = shared.queue.Take(canServe)) {
    node = task->node;
    jobs = QJsonArray{};
    seen = NodeObservations{};
    current.clear();
    const PcDateTime started = host.Now();
    const SessionOutcome outcome = session.RunNode(setup.nodes, node);
    const bool retry = Failed(outcome) && task->attempt == 1 && !StopsTheRun(outcome);
    NodeResult result;
    {
      std::lock_guard lock(shared.mutex);
      auto [it, first] = shared.results.try_emplace(node);
      if (first) it->second.started = started;
      // The first turn's failed exchanges stay in the node's count after its retry.
      const int failedBefore = first ? 0 : it->second.outcome.failures;
      it->second.node = node;
      it->second.name = setup.nodes.names[static_cast<std::size_t>(node)];
      it->second.outcome = outcome;
      it->second.outcome.failures += failedBefore;
      it->second.attempts = task->attempt;
      it->second.line = HasAddress(setup.nodes, node) ? setup.nodes.addresses[static_cast<std::size_t>(node)] : fleetLine.name;
      it->second.seen = seen;
      result = it->second;
    }
    if (StopsTheRun(outcome)) shared.queue.Halt();
    shared.queue.Done(*task, retry);
    setup.progress.NodeEnded(result, retry, jobs, current);
    // This line's own device went away (a node over its address had a
    // connection of its own): the other lines read on, this one is done.
    if (outcome.lineLost && !slot && !HasAddress(setup.nodes, node)) {
      setup.progress.Error(outcome.message);
      std::lock_guard lock(shared.mutex);
      if (shared.linesFailed++ == 0) shared.lineError = outcome.message;
      return;
    }
  }
  if (!slot) serial->CloseCom(link.session.portNumber);
  std::lock_guard lock(shared.mutex);
  shared.counters.requests += link.counters.requests;
  shared.counters.timeouts += link.counters.timeouts;
  shared.counters.errors += link.counters.errors;
}

}  // namespace

LineOfARun::LineOfARun(SerialLibrary& serial, const StopFlag& stop, const std::filesystem::path& reportDirectory,
                       const FleetLine& fleetLine, const NodeReadOptions& options,
                       std::function<void(const std::string&)> warn)
    : line(serial, stop), state(std::make_unique<TalvarcState>(reportDirectory)), host(std::move(warn)) {
  state->files.SetCsvCopies(options.csv);
  MeterLink& link = state->link;
  link.serial = &line;
  link.pump = &host;
  link.session.portNumber = fleetLine.port;
  link.session.deviceAddress = options.address;
  FillParameterTable(state->parameters);
  ZeroCounters(link);
}

std::string LineOfARun::Open(SerialLibrary& serial, std::uint32_t baud) {
  const std::uint8_t port = state->link.session.portNumber;
  if (serial.OpenCom(port, baud, kDataBits, kParityNone, kOneStopBit) == 0) return {};
  PortOpenDiagnosis why = serial.OpenFailure(port);
  if (why.failure == PortOpenFailure::kNone) why.failure = PortOpenFailure::kOther;
  std::string text = PortOpenMessage(why);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

FleetLine SerialFleetLine(int port, const std::string& device) {
  const LineDescription line = device.empty() ? LineDescription::ComPort(static_cast<std::uint8_t>(port))
                                              : LineDescription::Device(device);
  char com[16];
  std::snprintf(com, sizeof com, "COM%d", port);
  return FleetLine{device.empty() ? std::string(com) : device, LinePortNumber(line),
                   [line] { return MakeLine(line, LineWaiting::kBlocking); }, device};
}

bool Reachable(const NodeDirectory& nodes, int node) {
  return HasAddress(nodes, node) || DialTextProblem(nodes.phones[static_cast<std::size_t>(node)]).empty();
}

namespace {

// A node that no line reads, with the reason; it counts among the failed.
NodeResult NotRead(const FleetSetup& setup, int node, const std::string& why) {
  NodeResult r;
  r.node = node;
  r.name = setup.nodes.names[static_cast<std::size_t>(node)];
  r.outcome.exitCode = kExitSomeFailed;
  r.outcome.message = why;
  r.line = std::string(1, '-');  // no line (a plain "-" here trips a false GCC 12 warning)
  r.started = PcNow();
  return r;
}

}  // namespace

FleetRun RunFleet(const FleetSetup& setup) {
  const StopFlag& stop = setup.stopSignal;
  std::vector<int> queued;
  std::map<int, NodeResult> skipped;
  for (int n : setup.nodeNumbers) {
    if (Reachable(setup.nodes, n)) {
      queued.push_back(n);
      continue;
    }
    // A node reached by a call but without a dial line is not called (nor
    // tried again): an empty phone would read the modem's own echo as a meter.
    NodeResult& r = skipped[n];
    const std::string& phone = setup.nodes.phones[static_cast<std::size_t>(n)];
    r = NotRead(setup, n, kSkippedPrefix + (phone.empty() ? std::string(kNoPhoneNorAddress) : DialTextProblem(phone)));
    r.skipped = true;
    setup.progress.Skipped(r);
  }
  FleetShared shared{FleetQueue(queued, [&stop] { return stop != 0; }), {}, {}, std::move(skipped), {}, 0, {}};

  // Up to --parallel at once: the serial lines first, the rest connection
  // slots for the nodes with an address.
  const std::size_t parallel = static_cast<std::size_t>(std::max(1, setup.options.parallel));
  const std::size_t serialLines = std::min(setup.lines.size(), parallel);
  const bool tcpNodes = std::any_of(queued.begin(), queued.end(), [&](int n) { return HasAddress(setup.nodes, n); });
  const std::size_t slots = tcpNodes ? parallel - serialLines : 0;
  std::vector<FleetLine> all(setup.lines.begin(), setup.lines.begin() + static_cast<std::ptrdiff_t>(serialLines));
  for (std::size_t i = 0; i < slots; ++i) all.push_back(FleetLine{"TCP", 1, nullptr, {}});
  std::vector<std::unique_ptr<QThread>> threads;
  for (const FleetLine& line : all) {
    const bool takesTcpNodes = slots == 0;
    threads.emplace_back(
        QThread::create([&setup, &line, takesTcpNodes, &shared] { ReadOverLine(setup, line, takesTcpNodes, shared); }));
    threads.back()->start();
  }
  for (auto& t : threads)
    while (!t->wait(kTickMs)) setup.progress.Tick();
  setup.progress.Finish();

  // Nodes no line was left to read (every line that could call them would
  // not open or went away) are told as not read, never left out.
  if (stop == 0 && !shared.queue.Halted()) {
    for (const NodeTask& task : shared.queue.Left()) {
      auto [it, first] = shared.results.try_emplace(task.node);
      if (!first) continue;  // its first attempt is on record
      it->second = NotRead(setup, task.node, kNoLineLeft);
      setup.progress.Skipped(it->second);
    }
  }

  FleetRun run;
  for (auto& [node, result] : shared.results) run.results.push_back(result);
  run.counters = shared.counters;
  run.linesFailed = shared.linesFailed;
  run.lineError = shared.lineError;
  return run;
}

}  // namespace talvik::poll
