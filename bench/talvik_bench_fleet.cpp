// The fleet rows: --all-nodes over 24 nodes, once over one simulated GSM
// modem and once over four, in this process through the poll room's run of
// many nodes (RunFleet), the one --all-nodes runs. Each node is a call, the identification and one clock
// read, and the hang-up: the smallest job, so that the rows show the lines
// working at once rather than the length of an archive. The modem's waits
// are shortened (connect 50 ms, escape guard 100/150 ms, hang-up 200 ms),
// the meter answers at once. Prints wall time, the ratio of the two, and
// the peak resident memory after each row.
#include <sys/resource.h>

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet.h"
#include "metersim_process.h"
#include "qt_serial_library.h"
#include "talvik_home.h"

namespace {

using namespace talvik;
using namespace talvik::poll;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 24;
StopFlag gNoStop{0};

// The run's events: only an error is shown, the rows count the results.
class BenchEvents : public FleetEvents {
 public:
  void NodeEnded(const NodeResult&, bool, const QJsonArray&, const std::string&) override {}
  void Skipped(const NodeResult&) override {}
  void Error(const std::string& text) override {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "talvik_bench_fleet: %s\n", text.c_str());
  }
  void Tick() override {}
  void Finish() override {}

 private:
  std::mutex mutex_;
};

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Row {
  double wall = 0;
  int read = 0;
  long peakKb = 0;
};

Row RunRow(int lineCount, const NodeDirectory& nodes, const std::filesystem::path& arc) {
  std::vector<std::unique_ptr<testing::MeterSimProcess>> modems;
  std::vector<FleetLine> lines;
  for (int i = 0; i < lineCount; ++i) {
    modems.push_back(std::make_unique<testing::MeterSimProcess>(
        std::vector<std::string>{"--modem", "--guard-ms", "100", "--connect-delay-ms", "50"}));
    const std::string device = modems.back()->DevicePath();
    lines.push_back(FleetLine{device, 1, [device] {
                                return std::make_unique<QtSerialLibrary>([device](std::uint8_t) { return device; });
                              }, device});
  }
  NodeReadOptions o;
  o.parallel = kDefaultParallel;
  o.csv = false;
  std::vector<int> numbers;
  for (int n = 1; n <= kNodes; ++n) numbers.push_back(n);
  BenchEvents progress;
  const SessionTimes times{kConnectWaitMs, 150, 200};
  const auto start = Clock::now();
  const FleetRun run = RunFleet(FleetSetup{o, nodes, numbers, arc, lines, gNoStop, progress, times});
  Row row;
  row.wall = std::chrono::duration<double>(Clock::now() - start).count();
  for (const NodeResult& r : run.results) row.read += r.outcome.exitCode == kExitAllRead ? 1 : 0;
  row.peakKb = PeakRssKb();
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::TalvikHome home;
  NodeDirectory nodes;
  nodes.count = kNodes;
  for (int n = 1; n <= kNodes; ++n) {
    char phone[32];
    std::snprintf(phone, sizeof phone, "ATD+791100000%02d", n);
    nodes.phones[static_cast<std::size_t>(n)] = phone;
    nodes.names[static_cast<std::size_t>(n)] = "Узел " + std::to_string(n);
  }
  const std::filesystem::path arc = home.Root() / "arc";

  std::printf("talvarc-cli --all-nodes, %d nodes: a call, the identification and a clock read each\n", kNodes);
  std::printf("%-22s %6s %9s %7s %14s\n", "fleet", "read", "wall s", "ratio", "peak RSS MB");
  const Row one = RunRow(1, nodes, arc);
  std::printf("%-22s %6d %9.3f %7s %14.1f\n", "24 nodes over 1 line", one.read, one.wall, "1.00", one.peakKb / 1024.0);
  const Row four = RunRow(4, nodes, arc);
  std::printf("%-22s %6d %9.3f %7.2f %14.1f\n", "24 nodes over 4 lines", four.read, four.wall, one.wall / four.wall,
              four.peakKb / 1024.0);
  return one.read == kNodes && four.read == kNodes ? 0 : 1;
}
