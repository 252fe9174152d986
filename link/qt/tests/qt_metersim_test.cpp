// The real serial layer against the simulated meter on a pseudo-terminal:
// reads, the clock set and read back, every fault mode, and the simulator
// dying in the middle of an exchange.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "exchange.h"
#include "metersim_process.h"
#include "qt_serial_library.h"

namespace talvik {
namespace {

using testing::MeterSimProcess;

// The test's own arguments come first and the four settings after them, so each SimLine has the
// same parameters whatever fault it asks for.
std::vector<std::string> WithSets(std::vector<std::string> args) {
  for (const char* set : {"param 0 4711", "param 3 2.5", "param 9 12.5", "param 10 1000000.5"}) {
    args.push_back("--set");
    args.push_back(set);
  }
  return args;
}

struct SimLine {
  // Order matters: the port mapper reads sim, and members go in reverse, so serial is destroyed
  // while the simulator behind it still exists. The mapper holds this, so a SimLine must stay
  // where it was built.
  MeterSimProcess sim;
  QtSerialLibrary serial{[this](std::uint8_t) { return sim.DevicePath(); }};
  MeterLink link;
  explicit SimLine(std::vector<std::string> args) : sim(WithSets(std::move(args))) {
    link.serial = &serial;
    link.session.portNumber = 1;
    link.session.deviceAddress = 1;
    // A constructor cannot use ASSERT_EQ, so a failed open is recorded and the test runs on.
    EXPECT_EQ(serial.OpenCom(1, 115200, 8, 0, 0), 0);
  }
  // The four configured parameters, read and checked.
  void ExpectParameters() {
    EXPECT_EQ(ReadParameter(link, 0).value, 4711.0);
    EXPECT_EQ(ReadParameter(link, 3).value, 2.5);
    EXPECT_EQ(ReadParameter(link, 9).value, 12.5);
    EXPECT_EQ(ReadParameter(link, 10).value, 0.0);  // above the limit
  }
};

TEST(MeterSim, ReadsParametersAndTheClock) {
  SimLine s({"--set", "clock 1104081405 7"});
  s.ExpectParameters();
  const ClockReading c = ReadClock(s.link);
  EXPECT_EQ(c.stamp, 1104081405u);
  // The simulator starts at second 7; the window up to 12 leaves time for the four parameter reads
  // before this one.
  EXPECT_GE(c.seconds, 7);
  EXPECT_LE(c.seconds, 12);
  // Four parameter reads and one clock read.
  EXPECT_EQ(s.link.counters.requests, 5);
  EXPECT_EQ(s.link.counters.errors, 0);
  EXPECT_EQ(s.link.session.failureFlag, 0);
}

TEST(MeterSim, ClockSetThenReadBack) {
  SimLine s({});
  // Seconds travel apart from the stamp, which ends at the minute. The window of 30 to 35 below
  // stays inside that minute, so the stamp can be compared exactly.
  SetClock(s.link, 30, 1203151020u);  // 2012-03-15 10:20:30
  const ClockReading c = ReadClock(s.link);
  EXPECT_EQ(c.stamp, 1203151020u);
  EXPECT_GE(c.seconds, 30);
  EXPECT_LE(c.seconds, 35);
  EXPECT_EQ(s.link.counters.errors, 0);
}

TEST(MeterSim, FaultsThatTheRetriesRecoverFrom) {
  struct Case {
    std::vector<std::string> args;
    enum { kNone, kSome, kAny } errors;  // kSome: each costs a 3 s main read, so one round
  };
  const std::vector<Case> cases{
      {{"--fault", "drop=0.3", "--seed", "3"}, Case::kSome},
      {{"--fault", "garble=0.3", "--seed", "5"}, Case::kSome},
      {{"--fault", "split", "--seed", "7"}, Case::kNone},
      {{"--fault", "noise", "--seed", "9"}, Case::kAny},  // noise may land in a main read
      {{"--fault", "foreign-address"}, Case::kNone},
  };
  for (const auto& c : cases) {
    // args[1] is the fault's name, so each case needs at least two arguments.
    SCOPED_TRACE(c.args[1]);
    SimLine s(c.args);
    const int rounds = c.errors == Case::kSome ? 1 : 3;
    for (int round = 0; round < rounds; ++round) s.ExpectParameters();
    EXPECT_EQ(s.link.session.failureFlag, 0);
    EXPECT_EQ(s.link.counters.timeouts, 0);
    // Each failed attempt adds one error and one repeated request: three clean rounds make 12
    // requests, one round with two errors makes 4 + 2 = 6.
    EXPECT_EQ(s.link.counters.requests, 4 * rounds + s.link.counters.errors);
    if (c.errors == Case::kSome) {
      // These cases lean on their fixed seeds: the single round of four reads has to meet a fault.
      EXPECT_GT(s.link.counters.errors, 0);
    } else if (c.errors == Case::kNone) {
      EXPECT_EQ(s.link.counters.errors, 0);
    }
  }
}

TEST(MeterSim, LateAnswerIsTakenByTheNextAttempt) {
  SimLine s({"--fault", "late"});
  EXPECT_EQ(ReadParameter(s.link, 9).value, 12.5);
  EXPECT_EQ(s.link.counters.errors, 1);
  EXPECT_EQ(s.link.counters.requests, 2);
  EXPECT_EQ(s.link.session.failureFlag, 0);
}

TEST(MeterSim, LongSilentMeterIsACountedFailure) {
  SimLine s({"--fault", "silent"});
  QElapsedTimer t;
  t.start();
  EXPECT_FLOAT_EQ(static_cast<float>(ReadParameter(s.link, 9).value), 2.3694278e-38f);
  // Eleven failed attempts at about 3 s each come to some 33 s, so the limit leaves a margin.
  EXPECT_LT(t.elapsed(), 40000);
  EXPECT_EQ(s.link.counters.requests, 12);
  EXPECT_EQ(s.link.counters.errors, 11);
  EXPECT_EQ(s.link.counters.timeouts, 1);
  EXPECT_EQ(s.link.session.failureFlag, 1);
}

TEST(MeterSim, SimulatorKilledMidExchangeDoesNotHang) {
  SimLine s({"--fault", "silent"});
  // Half a second falls inside the first 3 s read, so the line dies while a receive is waiting.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.sim.Stop();
  });
  QElapsedTimer t;
  t.start();
  ReadCounter(s.link, 1);
  killer.join();
  // Well below the 33 s or so that a silent but living meter costs: the lost port has to cut the
  // retries short.
  EXPECT_LT(t.elapsed(), 6000);
  EXPECT_EQ(s.link.session.failureFlag, 1);
  EXPECT_EQ(s.link.counters.timeouts, 1);
  EXPECT_EQ(s.link.session.receiveReportWord, kReceivePortError);
  EXPECT_FALSE(s.serial.IsOpen(1));
  // Later exchanges on the dead port fail at once.
  t.restart();
  ReadCounter(s.link, 1);
  EXPECT_LT(t.elapsed(), 1000);
}

TEST(MeterSim, ReceiveOnAPortNotOpenReturnsAtOnce) {
  SimLine s({});
  // A starting value that the call must overwrite.
  std::uint16_t report = 99;
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(s.serial.ReceiveBinary(4, s.link.response.bytes.data(), 3000, 11, &report), -1);
  EXPECT_EQ(report, kReceivePortError);
  EXPECT_LT(t.elapsed(), 100);
}

}  // namespace
}  // namespace talvik
