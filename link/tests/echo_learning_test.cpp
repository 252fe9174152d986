// Answers that reach the wrong request: a late answer, a meter that answers
// twice, a line that echoes every request. The link learns from the first
// good answers whether this meter echoes the address, the code and the
// index, and from then on an answer that does not echo its request is not
// taken. A meter that echoes nothing is taken as today.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"
#include "line_session.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeMeterLine;

constexpr std::uint32_t kBase = 1000;  // counter i holds 1000 + i

// The pre-read finds nothing: what the meter sends arrives while the main
// read waits, as with an answer later than the pre-read's 30 ms.
class LateLine : public FakeMeterLine {
 public:
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs, std::uint16_t count,
                             std::uint16_t* report) override {
    if (count == kPreReadLength) {
      *report = kReceiveTimeout;
      return 0;
    }
    return FakeMeterLine::ReceiveBinary(port, buffer, timeoutMs, count, report);
  }
};

enum class Meter { Echoing, LateByOneRequest, AnswersTwice, BehindAnEchoingLine };

struct Fixture {
  LateLine line;
  MeterLink link;
  Meter meter = Meter::Echoing;
  std::optional<Bytes> held;  // the answer a late meter sends at the next request

  Fixture() {
    link.serial = &line;
    link.session.portNumber = 1;
    link.session.deviceAddress = 1;
    line.responder = [this](const Bytes& r) -> std::optional<Bytes> {
      const Bytes answer = FakeMeterLine::Answer(r[1], r[2], r[3], 0, kBase + r[3]);
      switch (meter) {
        case Meter::Echoing: return answer;
        case Meter::LateByOneRequest: {
          std::optional<Bytes> out = held;
          held = answer;
          return out;
        }
        case Meter::AnswersTwice: {
          Bytes twice = answer;
          twice.insert(twice.end(), answer.begin(), answer.end());
          return twice;
        }
        case Meter::BehindAnEchoingLine: {
          Bytes both = r;
          both.insert(both.end(), answer.begin(), answer.end());
          return both;
        }
      }
      return std::nullopt;
    };
  }
  // The identification's eight reads: different indices, one code.
  void Learn() {
    for (std::uint8_t i : {0, 3, 9, 111, 10, 20, 30, 40}) ASSERT_EQ(ReadCounter(link, i).value, kBase + i);
  }
};

TEST(EchoLearning, EightGoodAnswersTeachTheAddressAndTheIndex) {
  Fixture f;
  f.Learn();
  const EchoLearning& e = f.link.session.echo;
  EXPECT_TRUE(e.Learned(kEchoAddress));
  EXPECT_TRUE(e.Learned(kEchoIndex));
  // One code only so far: a meter that always answers 8 would look the same.
  EXPECT_FALSE(e.Learned(kEchoCode));
  EXPECT_EQ(e.rejectedAnswers, 0);
  EXPECT_EQ(f.link.counters.requests, 8);
}

TEST(EchoLearning, LateAnswerIsNotTakenByTheNextRequest) {
  Fixture f;
  f.Learn();
  f.meter = Meter::LateByOneRequest;
  f.held = FakeMeterLine::Answer(1, 8, 40, 0, kBase + 40);  // the last read's answer, once more and late
  EXPECT_EQ(ReadCounter(f.link, 50).value, kBase + 50);
  EXPECT_EQ(f.link.session.echo.rejectedAnswers, 1);
  EXPECT_EQ(f.link.counters.requests, 8 + 2);
  EXPECT_EQ(f.link.counters.errors, 1);
  EXPECT_EQ(f.link.session.failureFlag, 0);
  EXPECT_EQ(ReadCounter(f.link, 51).value, kBase + 51);  // again late: the answer to 50's retry first
  EXPECT_EQ(f.link.session.echo.rejectedAnswers, 2);
}

TEST(EchoLearning, SecondAnswerIsNotTakenByTheNextRequest) {
  Fixture f;
  f.Learn();
  f.meter = Meter::AnswersTwice;
  EXPECT_EQ(ReadCounter(f.link, 60).value, kBase + 60);
  EXPECT_EQ(ReadCounter(f.link, 61).value, kBase + 61);
  EXPECT_EQ(ReadCounter(f.link, 62).value, kBase + 62);
  EXPECT_EQ(f.link.session.echo.rejectedAnswers, 2);
  EXPECT_EQ(f.link.counters.errors, 0);
  EXPECT_EQ(f.link.counters.requests, 8 + 3);
}

TEST(EchoLearning, ReadClockIndexIsTheSecondsNotAnEcho) {
  Fixture f;
  f.Learn();
  f.line.responder = [](const Bytes& r) { return std::optional(FakeMeterLine::Answer(r[1], r[2], 37, 0, 1104081405)); };
  const ClockReading c = ReadClock(f.link);
  EXPECT_EQ(c.seconds, 37);
  EXPECT_EQ(c.stamp, 1104081405u);
  EXPECT_EQ(f.link.session.echo.rejectedAnswers, 0);
}

TEST(EchoLearning, TheLinesCopyOfTheRequestIsPassedOverFromTheFirstRead) {
  Fixture f;
  f.meter = Meter::BehindAnEchoingLine;
  // The copy comes first and the answer after it within the same read: the
  // copy was the line's.
  EXPECT_EQ(ReadCounter(f.link, 3).value, kBase + 3);
  EXPECT_TRUE(f.link.session.line.Echoes());
  EXPECT_EQ(f.link.session.echo.echoesTaken, 0);
  for (std::uint8_t i = 4; i < 20; ++i) EXPECT_EQ(ReadCounter(f.link, i).value, kBase + i) << int(i);
  EXPECT_EQ(f.link.session.echo.echoesSkipped, 17);
  EXPECT_EQ(f.link.counters.errors, 0);
  EXPECT_EQ(f.link.counters.timeouts, 0);
  EXPECT_EQ(f.link.session.failureFlag, 0);

  // Start forgets the line too (another adapter may be on the port), and
  // the first read after it is right again.
  ZeroCounters(f.link);
  EXPECT_FALSE(f.link.session.line.Echoes());
  EXPECT_EQ(ReadCounter(f.link, 3).value, kBase + 3);
  EXPECT_TRUE(f.link.session.line.Echoes());
  EXPECT_EQ(f.link.session.failureFlag, 0);
  EXPECT_FALSE(f.link.session.echo.Learned(kEchoIndex));
}

TEST(EchoLearning, ACopyTakenAloneIsCountedFailedOnceTheAnswerShowsUp) {
  Fixture f;
  // The line echoes at once, the meter answers only while the next request
  // goes out: the first read sees nothing after the copy and takes it.
  f.line.responder = [&f](const Bytes& r) -> std::optional<Bytes> {
    Bytes out = r;
    if (f.held) out.insert(out.end(), f.held->begin(), f.held->end());
    f.held = FakeMeterLine::Answer(r[1], r[2], r[3], 0, kBase + r[3]);
    return out;
  };
  EXPECT_EQ(ReadCounter(f.link, 3).value, 0.0);  // the value bytes of the request
  EXPECT_EQ(f.link.session.failureFlag, 0);
  EXPECT_EQ(ReadCounter(f.link, 4).value, kBase + 4);
  EXPECT_TRUE(f.link.session.line.Echoes());
  EXPECT_EQ(f.link.session.echo.echoesTaken, 1);
  EXPECT_EQ(f.link.session.failureFlag, 1);
  EXPECT_EQ(f.link.counters.timeouts, 1);
}

TEST(EchoLearning, AnAnswerToTheRequestBeforeIsPassedOverBeforeAnythingIsLearned) {
  // The meter at address 1, asked at 1 and at 0 (it answers from its own).
  for (std::uint8_t asked : {1, 0}) {
    SCOPED_TRACE(int(asked));
    Fixture f;
    f.link.session.deviceAddress = asked;
    // Every answer comes one attempt late, from the first read on.
    f.line.responder = [&f](const Bytes& r) -> std::optional<Bytes> {
      std::optional<Bytes> out = f.held;
      f.held = FakeMeterLine::Answer(1, r[2], r[3], 0, kBase + r[3]);
      return out;
    };
    for (std::uint8_t i : {0, 3, 9, 111, 10, 20, 30, 40}) {
      const Reading<double> r = ReadCounter(f.link, i);
      EXPECT_EQ(r.value, kBase + i) << int(i);
      EXPECT_TRUE(r.ok) << int(i);
    }
    // Each read passes over the answer to the read before and takes its
    // own first attempt's answer on its second.
    EXPECT_EQ(f.link.session.echo.staleAnswers, 7);
    EXPECT_EQ(f.link.counters.errors, 8);
    EXPECT_EQ(f.link.counters.timeouts, 0);
    EXPECT_EQ(f.link.session.failureFlag, 0);
  }
}

TEST(EchoLearning, AMeterThatKeepsOneIndexInEveryAnswerIsTakenAsBefore) {
  Fixture f;
  // Its answer to parameter 3 carries the index of the read before (0),
  // but that read had its answer at once: nothing of it is still out.
  f.line.responder = [](const Bytes& r) { return std::optional(FakeMeterLine::Answer(r[1], r[2], 0, 0, kBase + r[3])); };
  for (std::uint8_t i : {0, 3, 9, 111, 10, 20, 30, 40}) EXPECT_EQ(ReadCounter(f.link, i).value, kBase + i) << int(i);
  EXPECT_EQ(f.link.session.echo.rejectedAnswers, 0);
  EXPECT_EQ(f.link.counters.errors, 0);
}

TEST(EchoLearning, TwoRequestsWithTheSameEchoBytesKeepTheOldReading) {
  Fixture f;
  f.meter = Meter::LateByOneRequest;
  // A counter read twice: the late answer to the first cannot be told from
  // the second's own, and is taken as before.
  EXPECT_EQ(ReadCounter(f.link, 5).value, kBase + 5);
  EXPECT_EQ(ReadCounter(f.link, 5).value, kBase + 5);
  EXPECT_EQ(f.link.session.echo.staleAnswers, 0);
  EXPECT_EQ(f.link.counters.errors, 1);
}

TEST(EchoLearning, AnAnswerLikeTheRequestOnALineThatDoesNotEchoIsTaken) {
  Fixture f;
  f.Learn();
  // A counter of 0 at index 0: the answer is byte for byte the request.
  f.line.responder = [](const Bytes& r) { return std::optional(FakeMeterLine::Answer(r[1], r[2], r[3], 0, 0)); };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadCounter(f.link, 0).value, 0.0);
  EXPECT_FALSE(f.link.session.line.Echoes());
  EXPECT_EQ(f.link.counters.errors, 0);
  EXPECT_EQ(f.link.session.failureFlag, 0);
}

TEST(EchoLearning, AMeterThatEchoesNothingIsTakenAsBefore) {
  Fixture f;
  f.line.responder = [](const Bytes&) { return std::optional(FakeMeterLine::Answer(7, 99, 0, 0, 5)); };
  for (std::uint8_t i = 0; i < 20; ++i) EXPECT_EQ(ReadCounter(f.link, i).value, 5.0);
  const EchoLearning& e = f.link.session.echo;
  EXPECT_FALSE(e.Learned(kEchoAddress));
  EXPECT_FALSE(e.Learned(kEchoCode));
  EXPECT_FALSE(e.Learned(kEchoIndex));
  // A late answer of such a meter cannot be told apart: taken, as always.
  const Bytes old = FakeMeterLine::Answer(7, 99, 0, 0, 6);
  f.line.responder = nullptr;
  f.line.pending.assign(old.begin(), old.end());
  EXPECT_EQ(ReadCounter(f.link, 2).value, 6.0);
  EXPECT_EQ(e.rejectedAnswers, 0);
}

TEST(EchoLearning, StartForgetsWhatWasLearned) {
  Fixture f;
  f.Learn();
  ZeroCounters(f.link);
  EXPECT_FALSE(f.link.session.echo.Learned(kEchoIndex));
  EXPECT_EQ(f.link.session.echo.rejectedAnswers, 0);
  // Another meter on the same line: it echoes nothing, and is taken.
  f.line.responder = [](const Bytes&) { return std::optional(FakeMeterLine::Answer(1, 8, 0, 0, 9)); };
  EXPECT_EQ(ReadCounter(f.link, 5).value, 9.0);
}

TEST(EchoLearning, AnIndexThatChangedItsStreakIsLearnedOnlyAfterEightInARow) {
  Fixture f;
  f.line.responder = [&f](const Bytes& r) {
    // The fifth answer carries another index: the streak starts again.
    const bool odd = f.line.sent.size() == 4;
    return std::optional(FakeMeterLine::Answer(r[1], r[2], odd ? 0 : r[3], 0, kBase + r[3]));
  };
  for (std::uint8_t i = 1; i <= 12; ++i) {
    ReadCounter(f.link, i);
    EXPECT_EQ(f.link.session.echo.Learned(kEchoIndex), i >= 13) << int(i);
  }
  ReadCounter(f.link, 13);
  EXPECT_TRUE(f.link.session.echo.Learned(kEchoIndex));
}

}  // namespace
}  // namespace talvik
