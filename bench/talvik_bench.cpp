// Runs every job headless against the simulated meter on a pseudo-terminal,
// answering at once at 115200 baud, and prints one row per job: exchanges,
// wall time against the protocol's floor (pre-read waits plus wire time),
// CPU share, heap allocations inside the serial calls of the exchanges (the
// exchange's own code allocates nothing: the link tests count that), and peak
// memory; then talvarc-cli --hourly as a process of its own; then the
// identification and the hourly job over a TCP line on loopback, with the
// connect time; the monthly job of a slow meter that queues its requests,
// in seconds per exchange against 3.1 s and the wire time. Then one failure row: a single parameter read, simulator silent.
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "archive_jobs.h"
#include "archive_store.h"
#include "column_format.h"
#include "counter_divisor.h"
#include "current_values_job.h"
#include "exchange.h"
#include "headless_host.h"
#include "identification_job.h"
#include "line_factory.h"
#include "meter_parameters.h"
#include "metersim_process.h"
#include "parameter_report_job.h"
#include "parameter_table.h"
#include "report_file_set.h"
#include "store_job.h"
#include "talvarc_state.h"
#include "text_format.h"

namespace {

using namespace talvik;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBaud = 115200;
constexpr double kWireSecondsPerExchange = 22 * 10.0 / kBaud;  // 11 bytes each way, 10 bits a byte

// Counts, around the real serial layer, the frames sent and the heap
// allocations made inside the serial calls of the exchanges.
class CountingSerial : public SerialLibrary {
 public:
  explicit CountingSerial(SerialLibrary& inner) : inner_(inner) {}
  int OpenCom(std::uint8_t p, std::uint32_t b, std::uint8_t d, std::uint8_t par, std::uint8_t s) override {
    return inner_.OpenCom(p, b, d, par, s);
  }
  int CloseCom(std::uint8_t p) override { return inner_.CloseCom(p); }
  int SendBinary(std::uint8_t p, const std::uint8_t* data, std::uint16_t n) override {
    const auto before = bench::AllocationCount();
    const int r = inner_.SendBinary(p, data, n);
    allocations += bench::AllocationCount() - before;
    ++frames;
    return r;
  }
  std::int16_t ReceiveBinary(std::uint8_t p, std::uint8_t* buf, std::uint16_t t, std::uint16_t n,
                             std::uint16_t* report) override {
    const auto before = bench::AllocationCount();
    const auto r = inner_.ReceiveBinary(p, buf, t, n, report);
    allocations += bench::AllocationCount() - before;
    return r;
  }
  std::uint64_t allocations = 0;
  std::uint64_t frames = 0;

 private:
  SerialLibrary& inner_;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Bench {
  explicit Bench(const std::string& device) : Bench(LineDescription::Device(device)) {}
  explicit Bench(const LineDescription& line)
      : serial(MakeLine(line, LineWaiting::kBlocking)), counting(*serial) {
    FillParameterTable(s.parameters);
    s.link.serial = &counting;
    s.link.pump = &host;
    s.link.session.portNumber = LinePortNumber(line);
    const auto t0 = Clock::now();
    counting.OpenCom(s.link.session.portNumber, kBaud, 8, 0, 0);
    openSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    host.now = PcDateTime{2011, 4, 8, 14, 5, 7};
    host.picked = PcDateTime{2011, 3, 15, 0, 0, 0};
  }
  std::unique_ptr<SerialLibrary> serial;
  CountingSerial counting;
  double openSeconds = 0;  // the open, for a TCP line its connect
  HeadlessHost host;
  TalvarcState s;  // the window's own state record, files under $TALVIK_HOME/arc
};

struct Row {
  const char* name;
  double preReadSeconds;
  std::function<JobResult(Bench&)> run;
};

void PrintHeader() {
  std::printf("%-22s %9s %9s %9s %7s %6s %11s %10s %8s\n", "job", "exchanges", "wall s", "floor s", "ratio",
              "cpu%", "alloc/exch", "ms/exch", "fails");
}

void RunRow(Bench& b, const Row& row) {
  const auto framesBefore = b.counting.frames;
  const auto allocBefore = b.counting.allocations;
  const auto requestsBefore = b.s.link.counters.requests;
  const double cpuBefore = CpuSeconds();
  const auto t0 = Clock::now();
  const JobResult result = row.run(b);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpuBefore;
  const auto exchanges = static_cast<double>(b.s.link.counters.requests - requestsBefore);
  const auto frames = static_cast<double>(b.counting.frames - framesBefore);
  const double floor = exchanges * (row.preReadSeconds + kWireSecondsPerExchange);
  std::printf("%-22s %9.0f %9.3f %9.3f %7.3f %6.2f %11.3f %10.3f %8d\n", row.name, exchanges, wall, floor,
              wall / floor, 100.0 * cpu / wall, static_cast<double>(b.counting.allocations - allocBefore) / frames,
              1000.0 * wall / exchanges, result.failedExchanges);
}

// What the link learned of this meter's echo and what it turned away.
void PrintEcho(const Bench& b) {
  const EchoLearning& e = b.s.link.session.echo;
  std::printf("echoed request bytes learned: %s; answers turned away: %d; line echoes skipped: %d, taken: %d\n",
              EchoedBytesText(e).c_str(), e.rejectedAnswers, e.echoesSkipped, e.echoesTaken);
}

// The report's number format alone, on values of the kind the reports print
// (ties among them), one row: time and heap allocations per number.
void RunFormatRow() {
  constexpr int kRounds = 100000;
  const double values[] = {25.5, 70.25, 1.625, 0.30000000000000004, 12345.6789, -2.5, 123450.0, 0.0, 3.14159, 2.5};
  const int decimals[] = {1, 1, 2, 2, 4, 0, 2, 3, 3, 0};
  std::size_t sink = 0;
  const auto allocBefore = bench::AllocationCount();
  const auto t0 = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < std::size(values); ++i) sink += FormatFixed(values[i], 11, decimals[i], ',').size();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double count = static_cast<double>(kRounds) * static_cast<double>(std::size(values));
  std::printf("number format \"%%*.*f\": %.1f ns and %.2f allocations per number (%zu characters)\n",
              1e9 * seconds / count, static_cast<double>(bench::AllocationCount() - allocBefore) / count, sink);
}

// The headless program as a timer runs it: a process of its own, the
// identification and the hourly job, its start-up counted in its wall time.
void RunCliHourlyRow(const std::string& device) {
  constexpr double kIdentificationExchanges = kIdentificationReads;
  constexpr double kHourlyExchanges = kHourlyJobExchanges;
  const double floor = kIdentificationExchanges * (0.070 + kWireSecondsPerExchange) +
                       kHourlyExchanges * (0.030 + kWireSecondsPerExchange);
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  QProcess cli;
  const auto t0 = Clock::now();
  cli.start(QStringLiteral(TALVARC_CLI_BINARY),
            {QStringLiteral("--device"), QString::fromStdString(device), QStringLiteral("--hourly"),
             QStringLiteral("2011-03-15"), QStringLiteral("--quiet")});
  const bool done = cli.waitForFinished(300000);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!done) cli.kill();
  cli.waitForFinished(5000);
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  const double cpu = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                     ((after.ru_utime.tv_usec - before.ru_utime.tv_usec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec)) / 1e6;
  const double exchanges = kIdentificationExchanges + kHourlyExchanges;
  std::printf("%-22s %9.0f %9.3f %9.3f %7.3f %6.2f %11s %10.3f %8s\n", "talvarc-cli --hourly", exchanges, wall, floor,
              wall / floor, 100.0 * cpu / wall, "-", 1000.0 * wall / exchanges,
              done && cli.exitCode() == 0 ? "0" : "exit!=0");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("talvik_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir / "arc");
  ::setenv("TALVIK_HOME", dir.c_str(), 1);

  std::printf("Jobs against the simulated meter on a pseudo-terminal, %u baud, answering at once.\n", kBaud);
  std::printf("floor = exchanges x (pre-read time-out + wire time of 22 bytes)\n\n");
  PrintHeader();
  {
    testing::MeterSimProcess sim;
    Bench b(sim.DevicePath());
    // The hourly job as the programs run it: its readings into the SQLite store after it.
    StoreLocation storeFile;
    storeFile.file = dir / "talvik.sqlite";
    JobStore store(StoreChoice{storeFile, {}});
    const std::vector<Row> rows{
        {"identification", 0.070,
         [](Bench& x) { return RunIdentificationJob(x.s.link, x.s.values, x.s.energyUnit, x.s.columns, x.s.ident, x.s.files, x.host); }},
        {"parameter report", 0.070,
         [](Bench& x) { return RunParameterReportJob(x.s.link, x.s.values, x.s.parameters, x.s.ident, x.s.files, x.host); }},
        {"current values+clock", 0.030,
         [](Bench& x) { return RunCurrentValuesJob(x.s.link, x.s.values, x.s.columns, x.s.divisor, x.host); }},
        {"hourly", 0.030, [](Bench& x) { return RunArchiveJob(RunHourlyJob, x.s, x.host); }},
        {"hourly + store", 0.030,
         [&store](Bench& x) {
           const JobCircumstances when{"COM1", {}, x.host.now, x.host.picked, x.host.now};
           const JobResult result = RunArchiveJob(RunHourlyJob, x.s, x.host);
           if (!store.Record(StoredJob::Hourly, x.s, when).isEmpty()) std::printf("store not written\n");
           return result;
         }},
        {"daily 28 days", 0.030,
         [](Bench& x) { x.host.picked = {2011, 2, 10, 0, 0, 0}; return RunArchiveJob(RunDailyJob, x.s, x.host); }},
        {"daily 31 days", 0.030,
         [](Bench& x) { x.host.picked = {2011, 3, 10, 0, 0, 0}; return RunArchiveJob(RunDailyJob, x.s, x.host); }},
        {"monthly", 0.030, [](Bench& x) { return RunArchiveJob(RunMonthlyJob, x.s, x.host); }},
    };
    // The first exchanges on a new port let Qt size its read buffer once.
    const auto warmAllocations = b.counting.allocations;
    ReadClock(b.s.link);
    std::printf("%-22s %9d %51s %11.0f\n", "warm-up clock read", 1, "", double(b.counting.allocations - warmAllocations));
    for (const auto& row : rows) RunRow(b, row);
    {
      testing::MeterSimProcess cliMeter;
      RunCliHourlyRow(cliMeter.DevicePath());  // with its identification; its own process and port
    }
    PrintEcho(b);
  }

  // The same meter behind a serial-device server on loopback: the frames
  // inside one TCP connection.
  std::printf("\nThe same over TCP to the simulated meter as a serial-device server on 127.0.0.1\n");
  PrintHeader();
  {
    testing::MeterSimProcess sim({"--tcp-listen", "0"});
    Bench b(LineDescription::Tcp({"127.0.0.1", static_cast<std::uint16_t>(sim.TcpPort())}));
    std::printf("%-22s %9s %9.3f ms\n", "connect", "-", 1000.0 * b.openSeconds);
    RunRow(b, {"identification tcp", 0.070, [](Bench& x) {
                 return RunIdentificationJob(x.s.link, x.s.values, x.s.energyUnit, x.s.columns, x.s.ident, x.s.files,
                                             x.host);
               }});
    RunRow(b, {"hourly tcp", 0.030, [](Bench& x) { return RunArchiveJob(RunHourlyJob, x.s, x.host); }});
  }

  // A meter that answers each request twice, 50 ms apart, in 40 ms: the
  // second answer comes after the next request's pre-read.
  std::printf("\nSecond answers 50 ms after the first, meter answering in 40 ms\n");
  PrintHeader();
  {
    testing::MeterSimProcess sim({"--fault", "double=1", "--answer-delay-ms", "40"});
    Bench b(sim.DevicePath());
    RunRow(b, {"identification", 0.070, [](Bench& x) {
                 return RunIdentificationJob(x.s.link, x.s.values, x.s.energyUnit, x.s.columns, x.s.ident, x.s.files, x.host);
               }});
    RunRow(b, {"monthly", 0.030, [](Bench& x) { return RunArchiveJob(RunMonthlyJob, x.s, x.host); }});
    PrintEcho(b);
  }
  // A meter that needs 3100 ms for each answer and works off its requests
  // in turn: the link learns its pace in the identification's first
  // exchanges, and the monthly job after it sends each request once.
  std::printf("\nSlow meter: 3100 ms for each answer, requests queued\n");
  {
    testing::MeterSimProcess sim({"--queue-delay-ms", "3100"});
    Bench b(sim.DevicePath());
    const double floor = 3.100 + kWireSecondsPerExchange;
    const auto slowRow = [&b, floor](const char* name, double exchanges, const std::function<JobResult()>& run) {
      const auto frames = b.counting.frames;
      const auto t0 = Clock::now();
      const JobResult result = run();
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      std::printf("slow meter 3100 ms, %-15s seconds per exchange %.3f, floor %.3f, ratio %.3f; frames per exchange "
                  "%.2f, fails %d\n",
                  name, wall / exchanges, floor, wall / exchanges / floor,
                  static_cast<double>(b.counting.frames - frames) / exchanges, result.failedExchanges);
      std::fflush(stdout);
    };
    slowRow("identification:", kIdentificationReads, [&b] {
      return RunIdentificationJob(b.s.link, b.s.values, b.s.energyUnit, b.s.columns, b.s.ident, b.s.files, b.host);
    });
    slowRow("monthly:", kMonthlyJobExchanges, [&b] { return RunArchiveJob(RunMonthlyJob, b.s, b.host); });
    std::printf("lateness learned: %d ms\n", b.s.link.session.line.latenessMs);
  }
  std::printf("\n");
  RunFormatRow();
  std::printf("\npeak resident memory of the headless run: %.1f MB\n", PeakRssKb() / 1024.0);

  std::printf("\nFailure: one parameter read, simulator silent; expected 11 x (70 + 3000) ms = 33.770 s\n");
  {
    testing::MeterSimProcess sim({"--fault", "silent"});
    Bench b(sim.DevicePath());
    const auto t0 = Clock::now();
    ReadParameter(b.s.link, kSerialNumberParameter);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("wall %.3f s, %+.2f%% of the expected figure, failure flag %d, time-outs %d\n", wall,
                100.0 * (wall / 33.770 - 1.0), b.s.link.session.failureFlag, b.s.link.counters.timeouts);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
