// The line faults of the simulated meter against the real Qt serial layer on
// a pseudo-terminal, one seeded fault at a time, each under a real job: the
// identification followed by the monthly job (29 exchanges). Every exchange
// must end recovered or counted as failed, the counters must keep their
// arithmetic, and a run in which every exchange recovered must write the
// same monthly report as the run without faults.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive_jobs.h"
#include "cp1251.h"
#include "exchange.h"
#include "line_session.h"
#include "fault_test_support.h"
#include "headless_host.h"
#include "identification_job.h"
#include "metersim_process.h"
#include "platform_paths.h"
#include "qt_serial_library.h"
#include "talvarc_state.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kPort = 1;
constexpr std::uint32_t kBaud = 115200;
constexpr std::size_t kFrameSize = 11;
constexpr int kIdentificationExchanges = 8;
constexpr int kMonthlyExchanges = 21;

// One attempt as the line saw it: the frame sent and whether the last read
// of the attempt left the meter's answer to that frame in the buffer: a
// right sum, and the code and index (not for the clock, whose byte 3 is
// the seconds) of the frame, as the simulated meter answers.
struct Attempt {
  std::array<std::uint8_t, kFrameSize> frame{};
  bool good = false;
};

bool AnswersFrame(const std::uint8_t* answer, const std::array<std::uint8_t, kFrameSize>& frame) {
  unsigned sum = answer[10];
  for (int i = 0; i < 9; ++i) sum += answer[i];
  if ((sum & 0xFFu) != answer[9]) return false;
  if (answer[2] != frame[2]) return false;  // the address may be another's: it is accepted
  return frame[2] == kCmdReadClock || answer[3] == frame[3];
}

// Passes everything to the real serial layer and watches the attempts.
class WatchedLine : public SerialLibrary {
 public:
  explicit WatchedLine(SerialLibrary& inner) : inner_(inner) {}
  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t parity,
              std::uint8_t stopBits) override {
    return inner_.OpenCom(port, baud, dataBits, parity, stopBits);
  }
  int CloseCom(std::uint8_t port) override { return inner_.CloseCom(port); }
  int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) override {
    if (count == kFrameSize) {
      Attempt a;
      std::copy(data, data + kFrameSize, a.frame.begin());
      attempts.push_back(a);
      awaitingAnswer_ = true;
    }
    return inner_.SendBinary(port, data, count);
  }
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs, std::uint16_t count,
                             std::uint16_t* report) override {
    const std::int16_t got = inner_.ReceiveBinary(port, buffer, timeoutMs, count, report);
    // Every read of 11 after the send: an attempt may read on past an answer
    // that was not its own.
    if (awaitingAnswer_ && count == kFrameSize) attempts.back().good = AnswersFrame(buffer, attempts.back().frame);
    if (count != kFrameSize) awaitingAnswer_ = false;  // the next attempt's pre-read
    return got;
  }

  std::vector<Attempt> attempts;

 private:
  SerialLibrary& inner_;
  bool awaitingAnswer_ = false;
};

// Attempts an exchange may make, by its frame.
int AttemptsOf(const std::array<std::uint8_t, kFrameSize>& frame) {
  if (frame[2] == kCmdReadClock) return 16;
  if (frame[2] == kCmdReadArchiveInteger && frame[4] == 3) return 13;  // the integrators
  return 11;
}

// The real read of an item the archive record takes from its integer read
// (B1, B2, Tc): its value is printed nowhere.
bool IsDroppedRealRead(const std::array<std::uint8_t, kFrameSize>& frame) {
  return frame[2] == kCmdReadArchiveReal && (frame[3] == 5 || frame[3] == 7 || frame[3] == 8);
}

struct Tally {
  int exchanges = 0;
  int firstTime = 0;     // good answer on the first attempt
  int afterRetry = 0;    // good answer on a later attempt
  int failed = 0;        // attempts used up
  int wrongTaken = 0;    // ended on an answer that was not to its frame
  int failedValues = 0;  // failed exchanges whose value a report prints
  int frames = 0;
  int badAnswers = 0;
  std::vector<int> failedExchanges;  // 1-based
};

// Groups the attempts into exchanges (the jobs here never send the same frame
// twice in a row as two exchanges) and checks each ends as the exchange must.
Tally TallyOf(const std::vector<Attempt>& attempts) {
  Tally t;
  std::size_t i = 0;
  while (i < attempts.size()) {
    std::size_t j = i;
    while (j + 1 < attempts.size() && attempts[j + 1].frame == attempts[i].frame) ++j;
    const int n = static_cast<int>(j - i + 1);
    const int limit = AttemptsOf(attempts[i].frame);
    ++t.exchanges;
    t.frames += n;
    for (std::size_t k = i; k < j; ++k) {
      EXPECT_FALSE(attempts[k].good) << "exchange " << t.exchanges << " sent again after a good answer";
    }
    EXPECT_LE(n, limit) << "exchange " << t.exchanges;
    if (attempts[j].good) {
      ++(n == 1 ? t.firstTime : t.afterRetry);
      t.badAnswers += n - 1;
    } else if (n < limit) {
      // It stopped on an answer meant for another frame: taken as its own.
      ++t.wrongTaken;
      t.badAnswers += n - 1;
    } else {
      ++t.failed;
      if (!IsDroppedRealRead(attempts[i].frame)) ++t.failedValues;
      t.badAnswers += n;
      t.failedExchanges.push_back(t.exchanges);
    }
    i = j + 1;
  }
  return t;
}

// Faults the simulator says it made: its transcript marks each.
int InjectedFaults(const fs::path& transcript) {
  std::ifstream in(transcript);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("~ ", 0) == 0 || line == "! dropped" || line == "! silent") ++n;
    for (const char* mark : {" garbled", " late", " split", " foreign-address", " double"}) {
      if (line.rfind("< ", 0) == 0 && line.find(mark) != std::string::npos) ++n;
    }
    if (line.rfind("= ", 0) == 0) ++n;  // a request the line echoed
  }
  return n;
}

void PrintRow(const std::string& fault, int injected, const Tally& t, const EchoLearning& e, double seconds) {
  std::printf("| %-16s | %8d | %9d | %11d | %11d | %6d | %5d | %6d | %8d | %6d | %7.1f s |\n", fault.c_str(),
              injected, t.exchanges, t.firstTime, t.afterRetry, t.failed, t.wrongTaken, t.frames, e.rejectedAnswers,
              e.echoesSkipped, seconds);
  std::fflush(stdout);
}

void PrintHeader() {
  std::printf("| %-16s | %8s | %9s | %11s | %11s | %6s | %5s | %6s | %8s | %6s | %9s |\n", "fault", "injected",
              "exchanges", "first time", "after retry", "failed", "wrong", "frames", "rejected", "echoes", "wall");
}

// The window's state pieces for the two jobs, over the real serial layer.
struct JobBench {
  testing::TalvikHome home;
  fs::path transcript = home.Root() / "transcript.txt";
  std::unique_ptr<testing::MeterSimProcess> sim;
  QtSerialLibrary serial{[this](std::uint8_t) { return sim ? sim->DevicePath() : std::string(); }};
  WatchedLine line{serial};
  HeadlessHost host;
  TalvarcState s;  // the window's own state record
  ArchiveJobContext ctx = ArchiveContext(s, host);

  explicit JobBench(std::vector<std::string> faultArgs) {
    faultArgs.insert(faultArgs.begin(), {"--transcript", transcript.string()});
    sim = std::make_unique<testing::MeterSimProcess>(faultArgs);
    s.link.serial = &line;
    s.link.pump = &host;
    s.link.session.portNumber = kPort;
    s.link.session.deviceAddress = 1;
    host.now = {2011, 4, 8, 14, 5, 0};
    host.picked = {2011, 3, 15, 0, 0, 0};
    serial.OpenCom(kPort, kBaud, 8, 0, 0);
  }
  ~JobBench() {
    s.files.Close();
    serial.CloseCom(kPort);
  }

  void Identify() { RunIdentificationJob(s.link, s.values, s.energyUnit, s.columns, s.ident, s.files, host); }
  std::string MonthlyReport() const { return testing::ReadBytes(s.files.PathOf(ReportFile::Monthly)); }
};

struct FaultCase {
  std::string label;
  std::vector<std::string> args;
  // The line echoes every request: its copy comes before each answer.
  bool echoingLine = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }

// The monthly report of the same meter model without faults, made once.
const std::string& ReferenceReport() {
  static const std::string report = [] {
    JobBench b({});
    b.Identify();
    RunMonthlyJob(b.ctx);
    EXPECT_EQ(b.s.link.counters.requests, kIdentificationExchanges + kMonthlyExchanges);
    EXPECT_EQ(b.s.link.counters.errors, 0);
    return b.MonthlyReport();
  }();
  return report;
}

class LineFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LineFaults, EveryExchangeRecoversOrCountsAsFailed) {
  const FaultCase& c = GetParam();
  const std::string& reference = ReferenceReport();
  ASSERT_FALSE(reference.empty());

  const auto started = Clock::now();
  JobBench b(c.args);
  b.Identify();
  if (c.echoingLine) {
    // The copy and the answer after it within the first read: the first
    // identification already reads right.
    const EchoLearning& e = b.s.link.session.echo;
    EXPECT_TRUE(b.s.link.session.line.Echoes());
    EXPECT_EQ(e.echoesTaken, 0);
    EXPECT_EQ(e.echoesSkipped, kIdentificationExchanges);
  }
  ASSERT_EQ(b.s.link.session.failureFlag, 0) << "the identification failed; no report files";
  RunMonthlyJob(b.ctx);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  b.s.files.Flush(ReportFile::Monthly);
  b.sim->Stop();

  const Tally t = TallyOf(b.line.attempts);
  const EchoLearning& e = b.s.link.session.echo;
  PrintHeader();
  PrintRow(c.label, InjectedFaults(b.transcript), t, e, seconds);
  std::printf("%s: monthly report %s the fault-free one\n", c.label.c_str(),
              b.MonthlyReport() == reference ? "identical to" : "differs from");

  EXPECT_EQ(t.exchanges, kIdentificationExchanges + kMonthlyExchanges);
  EXPECT_EQ(t.firstTime + t.afterRetry + t.failed + t.wrongTaken, t.exchanges);
  // requests = frames sent + failed exchanges; errors = bad answers.
  EXPECT_EQ(b.s.link.counters.requests, t.frames + t.failed);
  EXPECT_EQ(b.s.link.counters.errors, t.badAnswers);
  EXPECT_EQ(b.s.link.counters.timeouts, t.failed);
  EXPECT_EQ(b.s.link.session.failureFlag, t.failed > 0 ? 1 : 0);
  // A failed exchange is named in the status; the printed values it left,
  // under the report (the monthly report prints each failed exchange's value
  // once, but not those of the dropped real reads).
  if (t.failed == 0) {
    EXPECT_EQ(b.host.jobStatus, "Архивы записаны");
  } else {
    EXPECT_EQ(b.host.jobStatus, "Архивы записаны, сбоев: " + std::to_string(t.failed));
  }
  if (t.failedValues > 0) {
    EXPECT_TRUE(b.MonthlyReport().ends_with(Cp1251("ВНИМАНИЕ: не считано ") + std::to_string(t.failedValues) +
                                            Cp1251(" значений (сбой связи), в отчете на их месте недостоверные данные\r\n")));
  }
  // No answer meant for another frame is taken, and a run in which every
  // printed value was read writes the fault-free report.
  EXPECT_EQ(t.wrongTaken, 0);
  if (t.failedValues == 0) {
    EXPECT_EQ(b.MonthlyReport(), reference) << "every printed value was read, yet the report differs";
  }
}

std::vector<std::string> Fault(const std::string& kind, const std::string& seed) {
  return {"--fault", kind, "--seed", seed};
}

INSTANTIATE_TEST_SUITE_P(
    Seeded, LineFaults,
    ::testing::Values(FaultCase{"Drop10", Fault("drop=0.1", "11")}, FaultCase{"Garble10", Fault("garble=0.1", "13")},
                      FaultCase{"Split", Fault("split", "14")}, FaultCase{"Noise", Fault("noise", "15")},
                      FaultCase{"ForeignAddress", Fault("foreign-address", "16")}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// One answer in seven late. The seeds put the first late answer after the
// identification: the link learns the meter's echo from those eight reads,
// and until it has, a late answer among them is taken as before.
std::vector<std::string> LateBy(const std::string& ms, const std::string& seed) {
  return {"--fault", "late=0.15", "--late-ms", ms, "--seed", seed};
}

// Each costs a 3 s main read per dropped or late answer: over 20 s. Late and
// EveryAnswer3100 have every answer come after the read's time-out: each
// exchange passes over the answer to the one before and takes its own
// first attempt's answer on a later attempt.
INSTANTIATE_TEST_SUITE_P(
    Long, LineFaults,
    ::testing::Values(FaultCase{"Drop30", Fault("drop=0.3", "12")}, FaultCase{"Late", Fault("late", "17")},
                      FaultCase{"EveryAnswer3100", {"--answer-delay-ms", "3100"}},
                      FaultCase{"Late3100", LateBy("3100", "22")}, FaultCase{"Late6500", LateBy("6500", "46")}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// A meter that takes 40 ms to answer, so a second answer 50 ms after the
// first comes after the next request's pre-read; and the line's echo of
// each request.
std::vector<std::string> Twice(const std::string& p, const std::string& seed) {
  return {"--fault", "double=" + p, "--answer-delay-ms", "40", "--seed", seed};
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LineFaults,
    ::testing::Values(FaultCase{"Double", Twice("0.5", "20")}, FaultCase{"DoubleAll", Twice("1", "21")},
                      FaultCase{"EchoingLine", {"--fault", "echo"}, /*echoingLine=*/true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

// The simulator dies right after the fourth request of the identification:
// the rest fail at once (the line reports the far end gone), the job still
// runs to its end without creating the report files, and after a new
// simulator and a new Start the next identification works.
TEST(LineFaultsKilled, SimulatorKilledInTheMiddleOfTheIdentification) {
  constexpr long kKillAtPump = 4;
  const auto started = Clock::now();
  JobBench b({});
  b.host.onPump = [&b] {
    if (b.host.pumps == kKillAtPump) b.sim->Stop();
  };
  b.Identify();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  b.host.onPump = nullptr;

  const Tally t = TallyOf(b.line.attempts);
  PrintHeader();
  PrintRow("Killed", 1, t, b.s.link.session.echo, seconds);

  EXPECT_EQ(t.exchanges, kIdentificationExchanges);
  EXPECT_GE(t.firstTime, 3);  // the fourth answer may or may not have left before the end
  EXPECT_EQ(t.afterRetry, 0);
  EXPECT_EQ(t.firstTime + t.failed, kIdentificationExchanges);
  EXPECT_EQ(b.s.link.counters.requests, t.frames + t.failed);
  EXPECT_EQ(b.s.link.counters.errors, t.badAnswers);
  EXPECT_EQ(b.s.link.counters.timeouts, t.failed);
  EXPECT_EQ(b.s.link.session.failureFlag, 1);
  EXPECT_FALSE(b.s.files.IsOpen());
  EXPECT_TRUE(fs::is_empty(ReportDirectory()));
  EXPECT_EQ(b.host.jobStatus, "Параметры не считаны");
  EXPECT_TRUE(b.host.hangUpEnabled);

  // The operator starts a new meter session: Start reopens the port.
  b.sim = std::make_unique<testing::MeterSimProcess>(std::vector<std::string>{});
  b.serial.CloseCom(kPort);
  b.serial.OpenCom(kPort, kBaud, 8, 0, 0);
  b.s.link.counters = LinkCounters{};
  b.Identify();
  EXPECT_EQ(b.s.link.session.failureFlag, 0);
  EXPECT_EQ(b.s.link.counters.requests, kIdentificationExchanges);
  EXPECT_TRUE(b.s.files.IsOpen());
  RunMonthlyJob(b.ctx);
  EXPECT_EQ(b.MonthlyReport(), ReferenceReport());
}

}  // namespace
}  // namespace talvik
