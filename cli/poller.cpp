/*
 * Runs one poller of a shared round: RunPoller joins the round and starts a thread for each line,
 * and each thread claims a node, reads it and reports its end to the store until no node is left
 * for it. Readings stay in memory until the node ends and then go to the store together. While the
 * threads run, RunPoller passes the stop signal and lost leases on to them through Shared. The
 * exit code is worked out only after all the threads have ended.
 */
#include "poller.h"

#include <QStringList>
#include <QSysInfo>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "cli_host.h"
#include "line_factory.h"
#include "line_session.h"
#include "meter_session.h"
#include "parameter_table.h"
#include "port_open_diagnosis.h"
#include "round_store.h"
#include "round_writer.h"
#include "store_job.h"
#include "talvarc_state.h"

namespace talvik::cli {

namespace {

using poll::ClaimedNode;
using poll::NodeEnd;
using poll::RoundStore;
using poll::StoreAnswer;

const char kJoined[] = "обход \"%s\": опрос %s, pid %lld, линий %d, аренда %d с";
const char kNodeDone[] = "узел \"%s\": считан (%s, %.1f с)";
const char kNodeAgain[] = "узел \"%s\": не считан (попытка %d), снова в очереди: %s";
const char kNodeFailed[] = "узел \"%s\": не считан (попытка %d), попытки исчерпаны: %s";
const char kNodeLeaseLost[] = "узел \"%s\": %s";
const char kNodeNotStored[] = "узел \"%s\": в базу не записано: %s; узел будет прочитан снова";
const char kFailures[] = "сбоев обмена: %d";
const char kReleased[] = "остановлено сигналом: узлов возвращено в обход: %d";
const char kRoundEnded[] = "обход \"%s\" завершен: узлов считано %d, не считано %d";
const char kLeftForOthers[] = "узлов без адреса, которые этот опрос без последовательной линии не прочтет: %d";
constexpr int kIdleWaitMs = 1000;  // nothing to claim yet: another poller's node or a back-off

template <class... A>
std::string Format(const char* format, A... args) {
  char line[1024];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// A line's own stop: the signal copied in, or the mark of a lease another
// poller took over, which ends the node's exchanges as a signal would.
constexpr int kLeaseLostMark = 1000;
// One for each line, on the stack of its thread. The line's exchanges look at flag, and node is
// set only while a lease is being worked on.
struct LineWatch {
  StopFlag flag{0};
  std::optional<ClaimedNode> node;  // under Shared::watchMutex
};

// What all the line threads share. It lives in RunPoller, which waits for every thread before it
// returns, so the references here stay valid for them.
struct Shared {
  const CliOptions& options;
  const PollSettings& settings;
  const std::filesystem::path& out;
  const StopFlag& stop;
  poll::RoundWriter& writer;
  poll::PollerId who;
  std::function<void(const std::string&)> say;  // one line on stderr, one at a time
  // Set by the first line that finds the store unreachable; the others then leave their loops.
  // Setting it with exchange lets just one line report the reason.
  std::atomic<bool> storeGone{false};
  std::atomic<int> released{0};
  std::mutex watchMutex{};
  // Points into the stacks of the threads, so a line must take its entry out before it returns.
  std::vector<LineWatch*> watches{};
  void Say(const std::string& text) { say(text); }
  // Called a few times a second while the lines run.
  void Propagate() {
    std::lock_guard lock(watchMutex);
    for (LineWatch* w : watches) {
      // A stop goes first and may overwrite the lease mark, so a signal is never hidden by a lost
      // lease.
      if (stop != 0) w->flag = stop.load();
      else if (w->node && writer.Lost(*w->node)) w->flag = kLeaseLostMark;
    }
  }
  void Watch(LineWatch& w, const std::optional<ClaimedNode>& node) {
    std::lock_guard lock(watchMutex);
    w.node = node;
    // The first call registers the line; later calls only change its node, where nullopt means
    // that no lease is held.
    if (std::find(watches.begin(), watches.end(), &w) == watches.end()) watches.push_back(&w);
  }
  void Unwatch(LineWatch& w) {
    std::lock_guard lock(watchMutex);
    watches.erase(std::remove(watches.begin(), watches.end(), &w), watches.end());
  }
};

// A tenth of the lease, kept within 1..60 seconds: 600 gives 60, 100 gives 10, and 5 gives 0,
// raised to 1.
int BackoffSeconds(int leaseSeconds) { return std::clamp(leaseSeconds / 10, 1, 60); }

// The body of one line's thread. A FleetLine without make is a TCP slot: it has no port to open or
// close, and slot tells Claim and Unfinished which kind of line is asking.
void ReadOverLine(Shared& shared, const FleetLine& fleetLine) {
  const CliOptions& o = shared.options;
  const bool slot = !fleetLine.make;
  std::unique_ptr<SerialLibrary> serial = slot ? MakeNoLine() : fleetLine.make();
  LineWatch watch;
  shared.Watch(watch, std::nullopt);
  // Takes the watch out on every way out of the function. It is declared after watch, so it is
  // destroyed first and Propagate cannot meet a dead pointer.
  struct Unwatch {
    Shared& shared;
    LineWatch& watch;
    ~Unwatch() { shared.Unwatch(watch); }
  } unwatch{shared, watch};
  LineOfARun run(*serial, watch.flag, shared.out, fleetLine, o, [&shared](const std::string& text) { shared.Say(text); });
  StoppableLine& line = run.line;
  const std::unique_ptr<TalvarcState>& state = run.state;
  MeterLink& link = state->link;
  QuietHost& host = run.host;
  // A port that does not open ends only this line; the others go on with the round.
  if (const std::string text = slot ? std::string() : run.Open(*serial, o.baud); !text.empty()) {
    shared.Say(text);
    return;
  }
  MeterSession session(o, *state, line, host, nullptr);
  session.SetLineName(fleetLine.name);
  session.SetLineDevice(fleetLine.device);
  std::vector<JobReadings> kept;  // the node's readings, stored whole at its end
  JobStore store([&kept](JobReadings r) { kept.push_back(std::move(r)); });
  // A directory of a single node, refilled in place for each claim because the session holds a
  // pointer to it. Entries count from 1, hence the index 1 below.
  NodeDirectory one;
  one.count = 1;
  session.SetStore(&store, &one);
  SessionHooks hooks;
  hooks.warn = [&shared](const std::string& text) { shared.Say(text); };
  hooks.currentTable = [](const std::string&) {};  // a round's current values go to the store only
  session.SetHooks(std::move(hooks));

  const PollSettings& p = shared.settings;
  while (shared.stop == 0 && !shared.storeGone) {
    std::optional<ClaimedNode> claimed;
    const StoreAnswer claim =
        shared.writer.Call([&](RoundStore& r) { return r.Claim(shared.who, p.leaseSeconds, slot, claimed); });
    if (!claim.Ok()) {
      // When said is set, the reason has already been told and is not repeated.
      if (!claim.said && !shared.storeGone.exchange(true)) shared.Say(claim.error.toStdString());
      shared.storeGone = true;
      return;
    }
    if (!claimed) {
      int open = 0;
      // An empty claim does not mean the round is over: nodes may be leased to others or waiting
      // out a back-off. Only a count of zero lets the line leave.
      const StoreAnswer counted = shared.writer.Call([&](RoundStore& r) { return r.Unfinished(slot, open); });
      if (!counted.Ok()) {
        if (!counted.said && !shared.storeGone.exchange(true)) shared.Say(counted.error.toStdString());
        shared.storeGone = true;
        return;
      }
      if (open == 0) break;
      // Sleeps in 20 steps of 50 ms, so a stop is noticed without waiting out the whole second.
      for (int waited = 0; waited < kIdleWaitMs && shared.stop == 0; waited += 50) QThread::msleep(50);
      continue;
    }
    const ClaimedNode node = *claimed;
    // Comes before Watch because Propagate asks the writer about any node being watched. Both ways
    // out below end it with Drop.
    shared.writer.Hold(node);
    shared.Watch(watch, node);
    one.names[1] = node.name;
    one.phones[1] = node.phone;
    one.addresses[1] = node.address;
    kept.clear();
    SessionOutcome outcome = session.RunNode(one, 1);
    // Must come before the flag is examined. Once the node is cleared under the mutex, Propagate
    // can no longer set the lease mark; a mark set later would cut short the next node.
    shared.Watch(watch, std::nullopt);
    // The lease went to another poller while the node was read: its
    // exchanges ended; the end below is refused by the token.
    int expected = kLeaseLostMark;
    // Clears the flag only if it holds the mark. A signal number stays in place and is handled as
    // a stop below.
    const bool leaseLost = watch.flag.compare_exchange_strong(expected, 0);
    // Keeps a lost lease out of the stop branch below, which would release the node and end the
    // line.
    if (leaseLost) outcome.exitCode = kExitSomeFailed;
    if (outcome.exitCode >= kExitSignalBase) {  // stopped: the node goes back at once
      shared.writer.Drop(node);
      // Only nodes the store really took back are counted. The break, unlike a return, still
      // reaches the closing of the port.
      if (shared.writer.Call([&](RoundStore& r) { return r.Release(node); }).Ok()) ++shared.released;
      break;
    }
    const bool ok = outcome.exitCode == kExitAllRead;
    std::string why = outcome.message;
    if (why.empty() && !ok) why = Format(kFailures, outcome.failures);
    NodeEnd end{};
    // Finish gets the readings and the result together, and sets end to tell whether the node is
    // done, queued again or out of tries.
    const StoreAnswer stored = shared.writer.Call([&](RoundStore& r) {
      return r.Finish(node, kept, ok, why, p.retries, BackoffSeconds(p.leaseSeconds), end);
    });
    shared.writer.Drop(node);
    // Tested before Ok, since a refusal is not a store failure: the lease is no longer this
    // line's. In either case the loop goes on, and the next Claim shows whether the store still
    // answers.
    if (stored.refused) {
      shared.Say(Format(kNodeLeaseLost, node.name.c_str(), stored.error.toStdString().c_str()));
    } else if (!stored.Ok()) {
      shared.Say(Format(kNodeNotStored, node.name.c_str(), stored.error.toStdString().c_str()));
    } else if (end == NodeEnd::Done) {
      if (!o.quiet) shared.Say(Format(kNodeDone, node.name.c_str(), outcome.serial.c_str(), outcome.seconds));
    } else if (end == NodeEnd::Pending) {
      shared.Say(Format(kNodeAgain, node.name.c_str(), node.tries, why.c_str()));
    } else {
      shared.Say(Format(kNodeFailed, node.name.c_str(), node.tries, why.c_str()));
    }
  }
  if (!slot) serial->CloseCom(link.session.portNumber);
}

}  // namespace

// The order is fixed, so the same jobs give the same text however the options were ordered.
// Current values and March 2024 monthly ones give "identification current monthly=2024-03".
// Changed wording would make pollers disagree about a round already begun.
QString RoundJobs(const CliJobs& jobs) {
  QStringList list{QStringLiteral("identification")};
  const auto day = [](const PcDateTime& t) {
    return QStringLiteral("%1-%2-%3").arg(t.year).arg(t.month, 2, 10, QLatin1Char('0')).arg(t.day, 2, 10, QLatin1Char('0'));
  };
  const auto month = [](const PcDateTime& t) {
    return QStringLiteral("%1-%2").arg(t.year).arg(t.month, 2, 10, QLatin1Char('0'));
  };
  if (jobs.params) list << QStringLiteral("params");
  if (jobs.current) list << QStringLiteral("current");
  if (jobs.hourly) list << QStringLiteral("hourly=") + day(*jobs.hourly);
  if (jobs.daily) list << QStringLiteral("daily=") + month(*jobs.daily);
  if (jobs.monthly) list << QStringLiteral("monthly=") + month(*jobs.monthly);
  if (jobs.setClock) list << QStringLiteral("set-clock");
  return list.join(QLatin1Char(' '));
}

int RunPoller(const CliOptions& options, const PollSettings& settings, const std::vector<FleetLine>& lines,
              const std::filesystem::path& reportDirectory, const StopFlag& stop, std::FILE* err) {
  const auto stopping = [&stop] { return stop != 0; };
  // Serves the writer and all the threads, so messages from either never mix within a line.
  std::mutex early;
  const auto say = [err, &early](const std::string& text) {
    std::lock_guard lock(early);
    std::fprintf(err, "talvarc-cli: %s\n", text.c_str());
    std::fflush(err);
  };
  poll::RoundWriter writer(settings.store, settings.leaseSeconds, say, stopping);
  Shared shared{options, settings, reportDirectory, stop, writer,
                poll::PollerId{QSysInfo::machineHostName().toStdString(), static_cast<long long>(::getpid())}, say};
  const StoreAnswer joined = writer.Call([&](RoundStore& r) { return r.Join(settings.round, settings.jobs); });
  if (!joined.Ok()) {
    if (!joined.said) shared.Say(joined.error.toStdString());
    // A refusal means the round exists with other jobs, a usage error; anything else counts as the
    // store being unavailable.
    return joined.refused ? kExitUsage : kExitCannotOpen;
  }

  // Up to --parallel at once: the serial lines first, the rest TCP slots.
  const std::size_t parallel = static_cast<std::size_t>(std::max(1, options.parallel));
  // With --parallel 8 and 3 serial lines there are 3 serial and 5 TCP lines; with --parallel 2
  // only the first two serial lines run and there is no TCP line.
  const std::size_t serialLines = std::min(lines.size(), parallel);
  std::vector<FleetLine> all(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(serialLines));
  for (std::size_t i = serialLines; i < parallel; ++i) all.push_back(FleetLine{"TCP", 1, nullptr, {}});
  if (!options.quiet)
    shared.Say(Format(kJoined, settings.round.toStdString().c_str(), shared.who.host.c_str(), shared.who.pid,
                      static_cast<int>(all.size()), settings.leaseSeconds));
  std::vector<std::unique_ptr<QThread>> threads;
  for (const FleetLine& line : all) {
    // Each thread keeps a reference into all, so the vector must not change from here on.
    threads.emplace_back(QThread::create([&shared, &line] { ReadOverLine(shared, line); }));
    threads.back()->start();
  }
  // Waiting on one thread serves them all: every 100 ms without its end, Propagate updates every
  // watched line.
  for (auto& t : threads)
    while (!t->wait(100)) shared.Propagate();

  // Comes first, so a stopped run returns the signal's code even if the store was lost too. Signal
  // 15 gives 143.
  if (stop != 0) {
    shared.Say(Format(kReleased, shared.released.load()));
    return kExitSignalBase + stop;
  }
  if (shared.storeGone) return kExitCannotOpen;  // the writer said why
  int failed = 0, open = 0;
  // Each step runs only if the one before succeeded, so counted holds the first failure.
  // Unfinished gets false here to include nodes without an address, which TCP slots leave alone.
  const StoreAnswer counted = writer.Call([&](RoundStore& r) {
    StoreAnswer a = r.NoteEnded();
    if (a.Ok()) a = r.Unfinished(false, open);
    if (a.Ok()) a = r.CountIn("failed", failed);
    return a;
  });
  if (!counted.Ok()) {
    if (!counted.said) shared.Say(counted.error.toStdString());
    return kExitCannotOpen;
  }
  if (open > 0) {  // nodes only a poller with a serial line can call
    shared.Say(Format(kLeftForOthers, open));
    return kExitSomeFailed;
  }
  if (!options.quiet) {
    int done = 0;
    writer.Call([&](RoundStore& r) { return r.CountIn("done", done); });
    shared.Say(Format(kRoundEnded, settings.round.toStdString().c_str(), done, failed));
  }
  // Failed nodes are counted over the whole round, so a node that failed for another poller also
  // gives exit code 1 here.
  return failed > 0 ? kExitSomeFailed : kExitAllRead;
}

}  // namespace talvik::cli
