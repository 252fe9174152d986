// The wait after a dial on a scripted line: which modem lines end it, and
// that it ends at CONNECT without waiting out its time.
#include <gtest/gtest.h>

#include <string>

#include "connect_wait.h"
#include "fake_meter_line.h"

namespace talvik::poll {
namespace {

TEST(ConnectWaitTest, ResultWordsOfTheModem) {
  struct Case {
    const char* line;
    std::optional<CallResult> result;
  };
  const Case cases[] = {
      {"CONNECT", CallResult::Connected},
      {"CONNECT 9600", CallResult::Connected},
      {"CONNECT 9600/RLP", CallResult::Connected},
      {"CONNECTED", std::nullopt},
      {"NO CARRIER", CallResult::NoCarrier},
      {"BUSY", CallResult::Busy},
      {"NO ANSWER", CallResult::NoAnswer},
      {"NO DIALTONE", CallResult::NoDialTone},
      {"ERROR", CallResult::Error},
      {"ATD+79001234567", std::nullopt},  // the echo of the dial
      {"OK", std::nullopt},               // the hang-up of the call before
      {"", std::nullopt},
      {" CONNECT", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ModemResultOf(c.line), c.result);
  }
}

class WaitOnScript : public ::testing::Test {
 protected:
  void SetUp() override {
    link.serial = &line;
    link.session.portNumber = 1;
  }
  void Queue(const std::string& bytes) { line.pending.insert(line.pending.end(), bytes.begin(), bytes.end()); }
  // Every receive costs 50 ms of the fake clock.
  CallResult Wait(int waitMs) {
    return WaitForConnect(link, waitMs, ConnectWaitClock{[this] { return line.receives * 50LL; }, [this] {
                            return stop;
                          }});
  }

  testing::FakeMeterLine line;
  MeterLink link;
  bool stop = false;
};

TEST_F(WaitOnScript, EndsAtTheConnectLineAndLeavesWhatFollows) {
  Queue("ATD+79001234567\r\r\nCONNECT 9600\r\n#");
  EXPECT_EQ(Wait(kConnectWaitMs), CallResult::Connected);
  // Read up to the CR after CONNECT 9600; its LF and the meter's byte wait for the pre-read.
  ASSERT_EQ(line.pending.size(), 2u);
  EXPECT_EQ(line.pending[1], '#');
  EXPECT_EQ(link.counters.requests, 0);
}

TEST_F(WaitOnScript, OkOfTheCallBeforeIsPassedOver) {
  Queue("\r\nOK\r\nATD+79001234567\r\r\nBUSY\r\n");
  EXPECT_EQ(Wait(kConnectWaitMs), CallResult::Busy);
}

TEST_F(WaitOnScript, SilenceRunsOutTheWait) {
  EXPECT_EQ(Wait(35000), CallResult::TimedOut);
  EXPECT_EQ(line.receives, 35000 / 50);
}

TEST_F(WaitOnScript, HalfALineIsNoResult) {
  Queue("\r\nCONNECT 96");  // no line end yet
  EXPECT_EQ(Wait(1000), CallResult::TimedOut);
}

TEST_F(WaitOnScript, AStopEndsTheWait) {
  stop = true;
  EXPECT_EQ(Wait(kConnectWaitMs), CallResult::Stopped);
}

}  // namespace
}  // namespace talvik::poll
