// RunExchange and the eight exchanges against a scripted line: retries,
// counters, the failure flag, the 0x01 fill and the conversions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeMeterLine;

// Records the time-out and length of every receive.
class RecordingLine : public FakeMeterLine {
 public:
  struct Receive {
    std::uint16_t timeoutMs;
    std::uint16_t count;
  };
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs, std::uint16_t count,
                             std::uint16_t* report) override {
    // Logged before the call goes on, so a receive that brings nothing is in the log too.
    receiveLog.push_back({timeoutMs, count});
    return FakeMeterLine::ReceiveBinary(port, buffer, timeoutMs, count, report);
  }
  std::vector<Receive> receiveLog;
};

// The link holds a bare pointer to the line of the same object, and the responder captures this,
// so a fixture is used where it was made and not copied or moved.
struct Fixture {
  RecordingLine line;
  MeterLink link;
  // Counts the frames seen by the responder that AnswerFrom installs; it is not reset between
  // exchanges on one fixture.
  int requestsSeen = 0;
  Fixture() {
    link.serial = &line;
    link.session.portNumber = 2;
    link.session.deviceAddress = 1;
  }
  // The meter answers from the n-th request on (1-based) with this value.
  void AnswerFrom(int firstAnswered, std::uint32_t value) {
    line.responder = [this, firstAnswered, value](const Bytes& r) -> std::optional<Bytes> {
      // Incremented before the comparison: with firstAnswered 3 the requests numbered 1 and 2 get
      // silence and number 3 is answered.
      if (++requestsSeen < firstAnswered) return std::nullopt;
      // The answer repeats the address, command and parameter bytes of the request, which are
      // bytes 1 to 3 of the frame.
      return FakeMeterLine::Answer(r[1], r[2], r[3], 0, value);
    };
  }
};

TEST(RunExchange, SuccessOnTheThirdAttemptLeavesTheFlagAsItWas) {
  // Run with the flag clear and set, because a success must neither raise it nor clear what an
  // earlier exchange left.
  for (std::uint8_t flag : {0, 1}) {
    Fixture f;
    f.link.counters = {10, 4, 7};  // requests, time-outs, errors
    f.link.session.failureFlag = flag;
    f.AnswerFrom(3, 1234);
    EXPECT_EQ(ReadCounter(f.link, 5).value, 1234.0);
    // Three attempts on top of 10. The two unanswered ones raise the errors from 7 to 9, and the
    // time-outs stay at 4 because the exchange as a whole did not fail.
    EXPECT_EQ(f.link.counters.requests, 13);
    EXPECT_EQ(f.link.counters.errors, 9);
    EXPECT_EQ(f.link.counters.timeouts, 4);
    EXPECT_EQ(f.link.session.failureFlag, flag);
    // Unlike the failure flag, this one speaks of the latest response, so the good third answer
    // leaves it at 0.
    EXPECT_EQ(f.link.session.badResponse, 0);
    ASSERT_EQ(f.line.sent.size(), 3u);
    EXPECT_EQ(f.line.sent[2].bytes, f.line.sent[0].bytes);  // the same frame again
    EXPECT_EQ(f.line.sent[0].port, 2);
  }
}

// Each exchange, returning whether its transaction succeeded.
struct Exhaustion {
  const char* name;
  std::function<bool(MeterLink&)> run;
  // Frames sent before the exchange gives up. It differs by exchange: 16 for ReadClock, 13 for
  // ReadIntegrator and 11 for the others in the table.
  int attempts;
};

const std::vector<Exhaustion>& EveryExchange() {
  // Built once and kept for the whole run, so the reference handed to both tests stays valid.
  static const std::vector<Exhaustion> cases{
      {"SetClock", [](MeterLink& l) { return SetClock(l, 0, 0); }, 11},
      {"ReadClock", [](MeterLink& l) { return ReadClock(l).ok; }, 16},
      {"ReadCurrentValue", [](MeterLink& l) { return ReadCurrentValue(l, 1).ok; }, 11},
      {"ReadParameter", [](MeterLink& l) { return ReadParameter(l, 1).ok; }, 11},
      {"ReadCounter", [](MeterLink& l) { return ReadCounter(l, 1).ok; }, 11},
      {"ReadArchiveReal", [](MeterLink& l) { return ReadArchiveReal(l, 1, 0, 0).ok; }, 11},
      {"ReadArchiveInteger", [](MeterLink& l) { return ReadArchiveInteger(l, 1, 0, 0).ok; }, 11},
      {"ReadIntegrator", [](MeterLink& l) { return ReadIntegrator(l, 1, 0, 0).ok; }, 13},
  };
  return cases;
}

TEST(RunExchange, EachExchangeSaysWhetherItSucceeded) {
  for (const auto& c : EveryExchange()) {
    SCOPED_TRACE(c.name);
    Fixture recovered;
    recovered.link.session.failureFlag = 1;  // an earlier failure does not taint this one
    recovered.AnswerFrom(c.attempts, 5);     // answered on the last attempt
    EXPECT_TRUE(c.run(recovered.link));
    // No responder is set, so every attempt goes unanswered.
    Fixture silent;
    EXPECT_FALSE(c.run(silent.link));
  }
}

TEST(RunExchange, SilentMeterUsesUpTheAttempts) {
  const std::vector<Exhaustion>& cases = EveryExchange();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_FALSE(c.run(f.link));
    EXPECT_EQ(static_cast<int>(f.line.sent.size()), c.attempts);
    // Each attempt counts one request, and giving up counts one more together with the single
    // time-out. ReadClock thus ends with 17 requests, 16 errors and 1 time-out.
    EXPECT_EQ(f.link.counters.requests, c.attempts + 1);
    EXPECT_EQ(f.link.counters.errors, c.attempts);
    EXPECT_EQ(f.link.counters.timeouts, 1);
    EXPECT_EQ(f.link.session.failureFlag, 1);
    EXPECT_EQ(f.link.session.badResponse, 1);
    // The fill cannot pass for an answer: its sum is 10, while byte 9, where the checksum stands,
    // holds 1.
    EXPECT_EQ(f.link.session.lastSum, 10);  // nine bytes of 1 and byte 10
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.link.response.bytes[static_cast<std::size_t>(i)], 0x01) << i;
  }
}

TEST(RunExchange, FailedExchangesYieldTheFill) {
  Fixture f;
  // Four bytes of 0x01 read as one word are 0x01010101, which is 16843009. ReadParameter takes the
  // same bits as a float, hence the tiny number below. The value alone does not show a failure, so
  // callers have to look at ok.
  EXPECT_EQ(ReadCounter(f.link, 3).value, 16843009.0);
  EXPECT_FLOAT_EQ(static_cast<float>(ReadParameter(f.link, 3).value), 2.3694278e-38f);
  EXPECT_EQ(ReadArchiveInteger(f.link, 3, 1, 0).value, 16843009u);
  const ClockReading c = ReadClock(f.link);
  EXPECT_EQ(c.stamp, 16843009u);
  // The seconds come from a single byte of the fill, so they are 1 and not the whole word.
  EXPECT_EQ(c.seconds, 1);
  // Four exchanges failed, and each counts one time-out however many attempts it made.
  EXPECT_EQ(f.link.counters.timeouts, 4);
}

TEST(RunExchange, EachAttemptPreReadsThenWaitsForElevenBytes) {
  struct Case {
    std::function<void(MeterLink&)> run;
    // Time-out of the short read made first in each attempt; it depends on the exchange, while the
    // main read waits 3000 ms in all three cases.
    std::uint16_t preReadMs;
  };
  const std::vector<Case> cases{{[](MeterLink& l) { ReadParameter(l, 0); }, 70},
                                {[](MeterLink& l) { ReadCurrentValue(l, 0); }, 30},
                                {[](MeterLink& l) { SetClock(l, 0, 0); }, 30}};
  for (const auto& c : cases) {
    Fixture f;
    f.AnswerFrom(2, 7);  // not a copy of the request, which would be read on after
    c.run(f.link);
    // Two attempts of two receives each. The log holds them in pairs: entries 0 and 2 are the
    // pre-reads, 1 and 3 the main reads. The assertion guards the indexing below.
    ASSERT_EQ(f.line.receiveLog.size(), 4u);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(f.line.receiveLog[attempt * 2].timeoutMs, c.preReadMs);
      EXPECT_EQ(f.line.receiveLog[attempt * 2].count, 40);
      EXPECT_EQ(f.line.receiveLog[attempt * 2 + 1].timeoutMs, 3000);
      EXPECT_EQ(f.line.receiveLog[attempt * 2 + 1].count, 11);
    }
  }
}

TEST(RunExchange, OldAnswerCaughtByThePreReadIsTaken) {
  Fixture f;
  // Made for command 5 and parameter 9, while the exchange below asks for counter 2, so the value
  // 777 can only come from the bytes already waiting.
  const Bytes old = FakeMeterLine::Answer(1, 5, 9, 0, 777);
  f.line.pending.assign(old.begin(), old.end());  // a late answer to an earlier request
  EXPECT_EQ(ReadCounter(f.link, 2).value, 777.0);       // the meter stays silent now
  EXPECT_EQ(f.link.counters.requests, 1);
  EXPECT_EQ(f.link.counters.errors, 0);
  EXPECT_EQ(f.link.session.lastReceiveResult, 0);  // of the main read
}

TEST(RunExchange, AnswerFromAnotherAddressAndCommandIsTaken) {
  Fixture f;
  // The link asks address 1, yet an answer naming address 42 and command 99 is accepted: with a
  // right checksum, neither field is compared with the request.
  f.line.responder = [](const Bytes&) { return FakeMeterLine::Answer(42, 99, 0, 0, 5); };
  EXPECT_EQ(ReadCounter(f.link, 2).value, 5.0);
  EXPECT_EQ(f.link.counters.errors, 0);
  EXPECT_EQ(f.link.session.failureFlag, 0);
}

TEST(RunExchange, WrongChecksumIsABadResponse) {
  Fixture f;
  f.line.responder = [](const Bytes& r) {
    Bytes a = FakeMeterLine::Answer(r[1], r[2], 0, 0, 5);
    // Byte 9 is the checksum. Flipping its lowest bit puts it off by one and leaves the value and
    // the end byte as they were.
    a[9] ^= 0x01;
    return std::optional<Bytes>(a);
  };
  ReadCounter(f.link, 2);
  // A damaged answer is retried just like silence, so all 11 attempts are spent and each counts an
  // error.
  EXPECT_EQ(f.link.counters.errors, 11);
  EXPECT_EQ(f.link.session.failureFlag, 1);
}

TEST(ReadParameter, LimitCutsOnlyGreaterValues) {
  struct Case {
    float sent;
    double expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The limit itself passes and the next case, half a unit above it, becomes 0. Minus infinity is
  // not greater than the limit and comes through unchanged.
  const std::vector<Case> cases{{1000000.0f, 1000000.0}, {1000000.5f, 0.0}, {inf, 0.0}, {-inf, -HUGE_VAL},
                                {123.25f, 123.25}};
  for (const auto& c : cases) {
    Fixture f;
    // The value travels as a raw 32-bit word, so the float's bits are sent and not its rounded
    // integer.
    f.AnswerFrom(1, std::bit_cast<std::uint32_t>(c.sent));
    EXPECT_EQ(ReadParameter(f.link, 4).value, c.expected) << c.sent;
  }
  Fixture f;
  f.AnswerFrom(1, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
  // A comparison with NaN is false, so the limit does not cut it. NaN is not equal to itself
  // either, which is why isnan is used here.
  EXPECT_TRUE(std::isnan(ReadParameter(f.link, 4).value));
}

// A line whose device goes away after a number of frames sent.
class VanishingLine : public RecordingLine {
 public:
  int framesBeforeLoss = 0;
  // Worked out from the frames sent, which only grow in number, so a lost device stays lost. With
  // the default of 0 it is gone before the first frame.
  bool DeviceLost(std::uint8_t) const override { return static_cast<int>(sent.size()) >= framesBeforeLoss; }
};

TEST(RunExchange, APortWhoseDeviceIsGoneEndsTheExchangeAtOnceAndSendsNoMore) {
  VanishingLine line;
  line.framesBeforeLoss = 2;  // the second attempt is the last frame the device took
  MeterLink link;
  link.serial = &line;
  link.session.portNumber = 2;
  EXPECT_FALSE(ReadCounter(link, 1).ok);
  EXPECT_EQ(line.sent.size(), 2u);
  EXPECT_EQ(link.counters.requests, 3);  // two frames and the failure
  EXPECT_EQ(link.counters.errors, 2);
  EXPECT_EQ(link.counters.timeouts, 1);
  EXPECT_EQ(link.session.failureFlag, 1);
  // The exchanges after it fail without a frame: counted as failed, one each.
  for (std::uint8_t i = 2; i < 6; ++i) EXPECT_FALSE(ReadCounter(link, i).ok);
  // The loss is noticed before sending. Each later call adds one request and one time-out but no
  // error, since no attempt was made.
  EXPECT_EQ(line.sent.size(), 2u);
  EXPECT_EQ(link.counters.requests, 3 + 4);
  EXPECT_EQ(link.counters.timeouts, 1 + 4);
  EXPECT_EQ(link.counters.errors, 2);
}

TEST(ReadCounter, LargeWordsStayUnsigned) {
  Fixture f;
  f.AnswerFrom(1, 0xFFFFFFFFu);
  // Read as a signed word this would be -1. A double holds each 32-bit integer exactly, so plain
  // equality is enough.
  EXPECT_EQ(ReadCounter(f.link, 1).value, 4294967295.0);
}

}  // namespace
}  // namespace talvik
