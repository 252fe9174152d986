// The shared round's rows: 96 simulated meters on TCP (metersim
// --tcp-listen) read through a throw-away PostgreSQL cluster on 127.0.0.1,
// once by one poller with 8 TCP slots and once by four pollers with 8 each
// (separate talvarc-cli processes, as four hosts would run them). Each node
// is the identification and the current values. Prints the wall time of
// each, their ratio, each poller's CPU time and peak resident memory, and
// the claims a second the database takes (16 threads claiming and ending the
// nodes of a 2,000-node round through the poll room, nothing read).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cp1251.h"
#include "metersim_process.h"
#include "node_import.h"
#include "pg_cluster.h"
#include "reading_store.h"
#include "round_store.h"

// Times rounds of real poller processes against simulated meters, then times the database's claim
// path alone. main prepares the cluster, a temporary home, the meters and a database holding their
// addresses, and RunRound turns each set of child processes into a Row that Print shows. The
// meters must stay up until both rounds are over, and the home must be in the environment before
// the first Spawn, because the children inherit it. ClaimsPerSecond works in a database of its own
// and touches no meter.
extern char** environ;

namespace {

using namespace talvik;
using Clock = std::chrono::steady_clock;

// With 8 slots one poller has 12 nodes per slot; four pollers have 32 slots and 3 nodes per slot,
// so perfect scaling would give a wall time ratio of 0.25.
constexpr int kNodes = 96;
constexpr int kSlots = 8;

struct Poller {
  pid_t pid = -1;
  rusage usage{};
  int status = 0;
};

// Returns as soon as the child is started, so the caller has to reap the pid. The argv pointers
// borrow the strings in args, which outlive the call. Only stderr is discarded; stdout stays
// shared with the bench.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Row {
  double wall = 0;
  std::vector<Poller> pollers;
};

// All pollers are started before the first wait, so they compete for the same round. The wall time
// therefore includes process start-up and ends with the slowest poller.
Row RunRound(const std::string& url, const std::string& round, int pollers) {
  Row row;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < pollers; ++i) {
    Poller p;
    p.pid = Spawn({TALVARC_CLI_BINARY, "poll", "--round", round, "--db", url, "--current", "--parallel",
                   std::to_string(kSlots), "--lease", "60", "--quiet"});
    row.pollers.push_back(p);
  }
  // wait4 yields the resource usage of that one child, where RUSAGE_CHILDREN would give a sum over
  // all of them. Waiting in start order does not distort the wall time, as the last exit decides
  // it.
  for (Poller& p : row.pollers)
    if (p.pid > 0) wait4(p.pid, &p.status, 0, &p.usage);
  row.wall = std::chrono::duration<double>(Clock::now() - start).count();
  return row;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// An exit of -1 marks a poller that did not end normally, for example one killed by a signal.
void Print(const char* title, const Row& row) {
  std::printf("%-22s %7.2f s", title, row.wall);
  for (const Poller& p : row.pollers)
    std::printf("  [exit %d, CPU %.2f s, peak RSS %ld KB]", WIFEXITED(p.status) ? WEXITSTATUS(p.status) : -1,
                Seconds(p.usage.ru_utime) + Seconds(p.usage.ru_stime), p.usage.ru_maxrss);
  std::printf("\n");
}

// Claims a second: threads with a connection each claim and end nodes of
// one round until none is left.
double ClaimsPerSecond(testing::PgCluster& cluster, int nodes, int threads) {
  const StoreLocation where = cluster.NewDatabase();
  {
    ReadingStore store(where);
    if (!store.Open().isEmpty()) return 0;
    NodeDirectory d;
    std::vector<NodeDirectory> files;
    for (int n = 0; n < nodes; ++n) {
      // A full directory is put aside before the next node is added, so the last one is never
      // empty when nodes is above zero. Slots count from 1, since count is raised before it is
      // used as the index.
      if (d.count == kMaxNodes) {
        files.push_back(d);
        d = NodeDirectory{};
      }
      ++d.count;
      d.names[static_cast<std::size_t>(d.count)] = "n" + std::to_string(n);
      d.addresses[static_cast<std::size_t>(d.count)] = "127.0.0.1:1";
    }
    files.push_back(d);
    poll::ImportNodes(store, files);
    poll::RoundStore r(store);
    r.Join(QStringLiteral("claims"), QStringLiteral("identification"));
  }
  std::atomic<int> claims{0};
  std::vector<std::unique_ptr<QThread>> workers;
  // The clock starts after the import but before the threads open their stores, so connecting and
  // joining count towards the time.
  const Clock::time_point start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    // t is captured by value because the loop changes it; the other captures are references, valid
    // because every worker is waited for before the function returns.
    workers.emplace_back(QThread::create([&, t] {
      ReadingStore store(where);
      if (!store.Open().isEmpty()) return;
      poll::RoundStore r(store);
      r.Join(QStringLiteral("claims"), QStringLiteral("identification"));
      for (;;) {
        std::optional<poll::ClaimedNode> c;
        // A failed claim ends the thread just as an exhausted round does.
        if (!r.Claim({"bench", t}, 60, true, c).Ok() || !c) return;
        poll::NodeEnd end{};
        r.Finish(*c, {}, true, {}, 2, 0, end);
        ++claims;
      }
    }));
    workers.back()->start();
  }
  for (auto& w : workers) w->wait();
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("claims: %d nodes, %d threads: %d claimed and ended in %.2f s\n", nodes, threads, claims.load(), s);
  return claims / s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::PgCluster cluster;
  if (!cluster.Available()) {
    std::fprintf(stderr, "no PostgreSQL cluster: %s\n", cluster.Why().c_str());
    return 77;
  }
  char pattern[] = "/tmp/talvik-bench-poll-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern must be a writable array and holds the real
  // directory name from here on.
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path home = pattern;
  std::filesystem::create_directories(home / "arc");
  ::setenv("TALVIK_HOME", pattern, 1);

  std::vector<std::unique_ptr<testing::MeterSimProcess>> sims;
  NodeDirectory d;
  d.count = kNodes;
  for (int n = 1; n <= kNodes; ++n) {
    // Port 0 lets the system choose a free port, so the address is asked of the running simulator
    // below. Parameter 0 differs per meter, from 1001 to 1096.
    sims.push_back(std::make_unique<testing::MeterSimProcess>(
        std::vector<std::string>{"--tcp-listen", "0", "--set", "param 0 " + std::to_string(1000 + n)}));
    d.names[static_cast<std::size_t>(n)] = "Узел " + std::to_string(n);
    d.addresses[static_cast<std::size_t>(n)] = sims.back()->TcpAddress();
  }
  const StoreLocation where = cluster.NewDatabase();
  {
    ReadingStore store(where);
    if (const QString why = store.Open(); !why.isEmpty()) {
      std::fprintf(stderr, "%s\n", why.toStdString().c_str());
      return 1;
    }
    poll::ImportNodes(store, {d});
  }
  const std::string url = "postgresql://" + where.user.toStdString() + "@127.0.0.1:" + std::to_string(where.port) +
                          "/" + where.database.toStdString();
  std::printf("%d TCP nodes, identification and current values each, %d slots a poller\n", kNodes, kSlots);
  const Row one = RunRound(url, "one", 1);
  Print("1 poller x 8 slots", one);
  // A new round name over the same nodes makes the four pollers read all of them again.
  const Row four = RunRound(url, "four", 4);
  Print("4 pollers x 8 slots", four);
  // For example, 40 s against 10 s prints 0.25. The target is only printed; the exit code does not
  // depend on it.
  std::printf("wall time ratio 4x8 / 1x8: %.2f (target <= 0.30)\n", four.wall / one.wall);
  std::printf("claims per second: %.0f\n", ClaimsPerSecond(cluster, 2000, 16));
  sims.clear();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
