/*
 * Works through one round of the store together with other pollers. RunPoller joins the round and
 * starts a thread for each serial line and TCP slot; each thread loops in ReadOverLine, claiming a
 * node, reading it and handing in its result, until no node is unfinished, a stop comes or the
 * store fails. All store calls go through the one RoundWriter. Meanwhile the starting thread
 * passes the stop signal and lost leases on to the lines' own flags, and after the last thread has
 * ended it turns the round's counts into the exit code.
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

#include "line_factory.h"
#include "line_session.h"
#include "meter_session.h"
#include "parameter_table.h"
#include "port_open_diagnosis.h"
#include "round_store.h"
#include "round_writer.h"
#include "store_job.h"
#include "talvarc_state.h"

namespace talvik::poll {

namespace {

const char kFailures[] = "сбоев обмена: %d";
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
struct LineWatch {
  StopFlag flag{0};
  std::optional<ClaimedNode> node;  // under Shared::watchMutex
};

// What the line threads have in common. It holds references, so RunPoller must keep their targets
// alive until every thread has been waited for. watchMutex guards both the list of watches and the
// node in each.
struct Shared {
  const NodeReadOptions& options;
  const PollSettings& settings;
  const std::filesystem::path& out;
  const StopFlag& stop;
  RoundWriter& writer;
  PollerId who;
  PollerEvents& events;
  std::atomic<bool> storeGone{false};
  std::atomic<int> released{0};
  std::mutex watchMutex{};
  std::vector<LineWatch*> watches{};
  void Say(const std::string& text) { events.Error(text); }
  // Called a few times a second while the lines run.
  void Propagate() {
    std::lock_guard lock(watchMutex);
    for (LineWatch* w : watches) {
      // A stop goes before a lost lease and overwrites its mark, so the thread then ends instead
      // of claiming another node.
      if (stop != 0) w->flag = stop.load();
      else if (w->node && writer.Lost(*w->node)) w->flag = kLeaseLostMark;
    }
  }
  // The first call for a watch adds it to the list, later ones only change its node. Without a
  // node the watch still receives the stop signal, but no lease is checked.
  void Watch(LineWatch& w, const std::optional<ClaimedNode>& node) {
    std::lock_guard lock(watchMutex);
    w.node = node;
    if (std::find(watches.begin(), watches.end(), &w) == watches.end()) watches.push_back(&w);
  }
  void Unwatch(LineWatch& w) {
    std::lock_guard lock(watchMutex);
    watches.erase(std::remove(watches.begin(), watches.end(), &w), watches.end());
  }
};

// A tenth of the lease, kept within 1 to 60 s: a lease of 300 s gives 30, 5 s gives 1 and 900 s
// gives 60.
int BackoffSeconds(int leaseSeconds) { return std::clamp(leaseSeconds / 10, 1, 60); }

void ReadOverLine(Shared& shared, const FleetLine& fleetLine) {
  const NodeReadOptions& o = shared.options;
  // A line without a make function is a TCP slot. It opens no port here and tells the store so
  // when it claims, since it cannot dial a phone.
  const bool slot = !fleetLine.make;
  std::unique_ptr<SerialLibrary> serial = slot ? MakeNoLine() : fleetLine.make();
  // The line obeys this flag and not the shared stop, so a lost lease can end the exchanges of
  // this line alone.
  LineWatch watch;
  shared.Watch(watch, std::nullopt);
  // Takes the watch off the list on every way out. Declared after watch, it is destroyed first, so
  // Propagate never reaches a watch that is gone.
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
  if (const std::string text = slot ? std::string() : run.Open(*serial, o.baud); !text.empty()) {
    shared.Say(text);
    return;
  }
  MeterSession session(o, *state, line, host, nullptr);
  session.SetLineName(fleetLine.name);
  session.SetLineDevice(fleetLine.device);
  std::vector<JobReadings> kept;  // the node's readings, stored whole at its end
  JobStore store([&kept](JobReadings r) { kept.push_back(std::move(r)); });
  // The session keeps a pointer to this directory of one node. Each claim overwrites entry 1, so
  // the same session and open line serve node after node.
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
      // exchange lets only the first thread that meets the failure report it, and said means the
      // writer has done so already. The flag then ends the other threads' loops too.
      if (!claim.said && !shared.storeGone.exchange(true)) shared.Say(claim.error.toStdString());
      shared.storeGone = true;
      return;
    }
    if (!claimed) {
      int open = 0;
      const StoreAnswer counted = shared.writer.Call([&](RoundStore& r) { return r.Unfinished(slot, open); });
      if (!counted.Ok()) {
        if (!counted.said && !shared.storeGone.exchange(true)) shared.Say(counted.error.toStdString());
        shared.storeGone = true;
        return;
      }
      if (open == 0) break;
      // Waits in 50 ms steps, 20 to the second, so that a stop is noticed soon.
      for (int waited = 0; waited < kIdleWaitMs && shared.stop == 0; waited += 50) QThread::msleep(50);
      continue;
    }
    const ClaimedNode node = *claimed;
    // The writer must hold the node before the watch names it, because from then on Propagate may
    // ask the writer whether its lease is lost.
    shared.writer.Hold(node);
    shared.Watch(watch, node);
    one.names[1] = node.name;
    one.phones[1] = node.phone;
    one.addresses[1] = node.address;
    // The session's store only appends, so without this the previous node's readings would be
    // stored under this one.
    kept.clear();
    SessionOutcome outcome = session.RunNode(one, 1);
    // Before the flag is reset below: with the node still watched, Propagate could set the mark
    // again and it would hit the next node.
    shared.Watch(watch, std::nullopt);
    // The lease went to another poller while the node was read: its
    // exchanges ended; the end below is refused by the token.
    int expected = kLeaseLostMark;
    // Clears the flag only if it holds the mark; a real signal stays and is handled as a stop.
    const bool leaseLost = watch.flag.compare_exchange_strong(expected, 0);
    // The mark ended the exchanges as a signal does, so the code is replaced before the test for a
    // stop. Otherwise the thread would release a node it no longer owns and quit.
    if (leaseLost) outcome.exitCode = kExitSomeFailed;
    if (outcome.exitCode >= kExitSignalBase) {  // stopped: the node goes back at once
      shared.writer.Drop(node);
      if (shared.writer.Call([&](RoundStore& r) { return r.Release(node); }).Ok()) ++shared.released;
      break;
    }
    const bool ok = outcome.exitCode == kExitAllRead;
    std::string why = outcome.message;
    // Exchange failures can leave no message, so their number becomes the reason, 3 of them giving
    // "сбоев обмена: 3".
    if (why.empty() && !ok) why = Format(kFailures, outcome.failures);
    NodeEnd end{};
    // Readings and result go in one call, and end tells what became of the node: done, waiting for
    // another try, or failed for good.
    const StoreAnswer stored = shared.writer.Call([&](RoundStore& r) {
      return r.Finish(node, kept, ok, why, p.retries, BackoffSeconds(p.leaseSeconds), end);
    });
    shared.writer.Drop(node);
    PollerEvents& e = shared.events;
    if (stored.refused) {
      e.NodeEnded(PolledNodeEnd::LeaseLost, node.name, outcome.serial, outcome.seconds, node.tries,
                  stored.error.toStdString());
    } else if (!stored.Ok()) {
      e.NodeEnded(PolledNodeEnd::NotStored, node.name, outcome.serial, outcome.seconds, node.tries,
                  stored.error.toStdString());
    } else if (end == NodeEnd::Done) {
      // Quiet hides only the nodes that were read; the other ends are still told.
      if (!o.quiet) e.NodeEnded(PolledNodeEnd::Done, node.name, outcome.serial, outcome.seconds, node.tries, why);
    } else if (end == NodeEnd::Pending) {
      e.NodeEnded(PolledNodeEnd::Again, node.name, outcome.serial, outcome.seconds, node.tries, why);
    } else {
      e.NodeEnded(PolledNodeEnd::Failed, node.name, outcome.serial, outcome.seconds, node.tries, why);
    }
  }
  if (!slot) serial->CloseCom(link.session.portNumber);
}

}  // namespace

// The order is fixed and the numbers are padded, month 3 and day 5 giving "-03-05", so equal jobs
// always give equal text. The daily and monthly archives drop the day, which therefore makes no
// difference between two lists.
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

int RunPoller(const NodeReadOptions& options, const PollSettings& settings, const std::vector<FleetLine>& lines,
              const std::filesystem::path& reportDirectory, const StopFlag& stop, PollerEvents& events) {
  const auto stopping = [&stop] { return stop != 0; };
  RoundWriter writer(settings.store, settings.leaseSeconds, [&events](const std::string& text) { events.Error(text); },
                     stopping);
  Shared shared{options, settings, reportDirectory, stop, writer,
                PollerId{QSysInfo::machineHostName().toStdString(), static_cast<long long>(::getpid())}, events};
  const StoreAnswer joined = writer.Call([&](RoundStore& r) { return r.Join(settings.round, settings.jobs); });
  if (!joined.Ok()) {
    if (!joined.said) shared.Say(joined.error.toStdString());
    // A refusal by the round counts as wrong input, any other failure as a store that cannot be
    // opened.
    return joined.refused ? kExitUsage : kExitCannotOpen;
  }

  // Up to --parallel at once: the serial lines first, the rest TCP slots.
  const std::size_t parallel = static_cast<std::size_t>(std::max(1, options.parallel));
  // With 8 in parallel, 2 serial lines leave 6 TCP slots, while 10 serial lines give the first 8
  // and no slot. A parallel value below 1 counts as 1.
  const std::size_t serialLines = std::min(lines.size(), parallel);
  std::vector<FleetLine> all(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(serialLines));
  for (std::size_t i = serialLines; i < parallel; ++i) all.push_back(FleetLine{"TCP", 1, nullptr, {}});
  if (!options.quiet)
    events.Joined(settings.round, shared.who, static_cast<int>(all.size()), settings.leaseSeconds);
  std::vector<std::unique_ptr<QThread>> threads;
  for (const FleetLine& line : all) {
    // Each thread keeps a reference to its element of all, so that vector must not change until
    // the threads have ended.
    threads.emplace_back(QThread::create([&shared, &line] { ReadOverLine(shared, line); }));
    threads.back()->start();
  }
  // wait gives false after 100 ms, so Propagate runs about ten times a second for all lines,
  // whichever thread is being waited for.
  for (auto& t : threads)
    while (!t->wait(100)) shared.Propagate();

  // Tested before storeGone, so a stopped run ends with the signal's code even if the store failed
  // as well.
  if (stop != 0) {
    events.Released(shared.released.load());
    return kExitSignalBase + stop;
  }
  if (shared.storeGone) return kExitCannotOpen;  // the writer said why
  int failed = 0, open = 0;
  // Each step runs only if the one before succeeded, so the answer carries the first error.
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
  // Nodes left open give the code for a partial failure even when none has failed.
  if (open > 0) {  // nodes only a poller with a serial line can call
    events.LeftForOthers(open);
    return kExitSomeFailed;
  }
  if (!options.quiet) {
    int done = 0;
    writer.Call([&](RoundStore& r) { return r.CountIn("done", done); });
    events.RoundEnded(settings.round, done, failed);
  }
  return failed > 0 ? kExitSomeFailed : kExitAllRead;
}

}  // namespace talvik::poll
