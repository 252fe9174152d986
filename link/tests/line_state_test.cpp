// What moves the line's state, and what an answer must show to be taken,
// case by case on a scripted line: a meter that keeps byte 3 at one value, a
// stray byte after an answer that equals its request, what Start forgets.
// Each row is a meter, the reads a job makes of it, and what they must
// yield; the scripted line has no timing, so nothing here is ever late.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"
#include "line_session.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeMeterLine;

constexpr std::uint32_t kBase = 1000;  // counter i holds 1000 + i

// The meter's answer to the n-th frame sent (from 0), or silence.
using Meter = std::function<std::optional<Bytes>(const Bytes& request, std::size_t n)>;

struct Read {
  std::uint8_t index;
  double value;
  bool ok;
};

struct LineCase {
  std::string name;
  Meter meter;
  std::vector<Read> reads;
  int errors;    // bad answers over all the reads
  int timeouts;  // exchanges counted failed
  LineEcho state;
  std::size_t startBefore = 0;  // Start (counters and line forgotten) before this read; 0: never
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Byte 3 of every answer is 0, whatever was asked; its value is 1000 + index.
std::optional<Bytes> KeepsByte3AtZero(const Bytes& r, std::size_t) {
  return FakeMeterLine::Answer(r[1], r[2], 0, 0, kBase + r[3]);
}

const LineCase kCases[] = {
    // Counter 0 holds 0: the answer equals its request byte for byte. With
    // nothing after it in the read it is taken; the next answer, unlike its
    // request, came straight after its send and proves nothing of an echo.
    {"ZeroReadingFirstThenAMeterThatKeepsByte3",
     [](const Bytes& r, std::size_t) { return FakeMeterLine::Answer(r[1], r[2], 0, 0, r[3] == 0 ? 0 : kBase + r[3]); },
     {{0, 0.0, true}, {3, kBase + 3, true}, {9, kBase + 9, true}},
     0,
     0,
     LineEcho::kQuiet},
    // The first answer to counter 0 lost: the read needs a second frame.
    // The next answer carries byte 3 = 0 like that request, but the meter
    // was never seen to echo byte 3: it is taken at once.
    {"AfterAReadThatNeededARetryTheNextAnswerIsTaken",
     [](const Bytes& r, std::size_t n) -> std::optional<Bytes> {
       if (n == 0) return std::nullopt;
       return KeepsByte3AtZero(r, n);
     },
     {{0, kBase, true}, {5, kBase + 5, true}, {6, kBase + 6, true}},
     1,
     0,
     LineEcho::kQuiet},
    // The meter silent for a whole read (11 frames), then answering: the
    // next read is taken at once with its right value and ok.
    {"AfterAReadThatFailedTheNextReadOfACleanMeterIsTaken",
     [](const Bytes& r, std::size_t n) -> std::optional<Bytes> {
       if (n < 11) return std::nullopt;
       return KeepsByte3AtZero(r, n);
     },
     {{0, 16843009.0, false}, {5, kBase + 5, true}, {6, kBase + 6, true}},
     11,
     1,
     LineEcho::kQuiet},
    // Before Start the read of counter 7 fails on a silent line; after Start
    // another meter answers every read with byte 3 = 7. What was sent
    // before Start says nothing of this meter's answers.
    {"StartForgetsTheRequestsBefore",
     [](const Bytes& r, std::size_t n) -> std::optional<Bytes> {
       if (n < 11) return std::nullopt;
       return FakeMeterLine::Answer(r[1], r[2], 7, 0, kBase + r[3]);
     },
     {{7, 16843009.0, false}, {5, kBase + 5, true}, {6, kBase + 6, true}},
     11,
     1,
     LineEcho::kQuiet,
     1},
    // A zero reading equal to its request, then a line feed: a stray byte
    // after it is no copy-then-answer, and the reading is taken.
    {"AStrayByteAfterAnAnswerLikeTheRequestMarksNoEcho",
     [](const Bytes& r, std::size_t) {
       Bytes a = FakeMeterLine::Answer(r[1], r[2], r[3], 0, 0);
       a.push_back('\n');
       return std::optional(a);
     },
     {{0, 0.0, true}, {0, 0.0, true}, {4, 0.0, true}},
     0,
     0,
     LineEcho::kUnknown},
    // Modem noise (three bytes) after every answer, the first a zero
    // reading like its request: all taken, the line found quiet.
    {"NoiseAfterAnswersMarksNoEcho",
     [](const Bytes& r, std::size_t) {
       Bytes a = FakeMeterLine::Answer(r[1], r[2], r[3], 0, r[3] == 0 ? 0 : kBase + r[3]);
       a.insert(a.end(), {0x0D, 0x0A, 0x7E});
       return std::optional(a);
     },
     {{0, 0.0, true}, {3, kBase + 3, true}, {9, kBase + 9, true}},
     0,
     0,
     LineEcho::kQuiet},
    // The line's copy, then the meter's answer in the same read: the line
    // echoes from the first read on, and a zero reading after that is the
    // second copy in its read.
    {"ACopyThenTheAnswerInOneReadIsTheLinesEcho",
     [](const Bytes& r, std::size_t) {
       Bytes both = r;
       const Bytes a = FakeMeterLine::Answer(r[1], r[2], r[3], 0, r[3] == 0 ? 0 : kBase + r[3]);
       both.insert(both.end(), a.begin(), a.end());
       return std::optional(both);
     },
     {{3, kBase + 3, true}, {0, 0.0, true}, {9, kBase + 9, true}},
     0,
     0,
     LineEcho::kEchoes},
};

class LineStateCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineStateCases, EachReadYieldsTheMetersOwnAnswer) {
  const LineCase& c = GetParam();
  testing::FakeMeterLine line;
  MeterLink link;
  link.serial = &line;
  link.session.portNumber = 1;
  link.session.deviceAddress = 1;
  line.responder = [&](const Bytes& r) { return c.meter(r, line.sent.size()); };  // before it is recorded
  int errors = 0;
  int timeouts = 0;
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    if (c.startBefore != 0 && i == c.startBefore) {
      errors += link.counters.errors;
      timeouts += link.counters.timeouts;
      ZeroCounters(link);
      link.session.failureFlag = 0;
    }
    const Reading<double> r = ReadCounter(link, c.reads[i].index);
    EXPECT_EQ(r.value, c.reads[i].value) << "read " << i;
    EXPECT_EQ(r.ok, c.reads[i].ok) << "read " << i;
  }
  errors += link.counters.errors;
  timeouts += link.counters.timeouts;
  EXPECT_EQ(errors, c.errors);
  EXPECT_EQ(timeouts, c.timeouts);
  EXPECT_EQ(link.session.line.echo, c.state);
  EXPECT_EQ(link.session.echo.echoesTaken, 0);
  if (c.timeouts == 0) EXPECT_EQ(link.session.failureFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(Meters, LineStateCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(LineState, EvidenceMovesItOnceAndIsCounted) {
  LineState s;
  s.SawAnswerFirst();
  EXPECT_FALSE(s.SawCopyBeforeAnswer());  // quiet stays quiet: the copy after it proves nothing new
  EXPECT_EQ(s.echo, LineEcho::kQuiet);
  EXPECT_EQ(s.answersFirst, 1);
  EXPECT_EQ(s.copiesBeforeAnswer, 1);
}

TEST(LineState, TheReadWindowIsTheLatenessAndAMarginUpToTheCap) {
  LineState s;
  EXPECT_EQ(s.ReadWindowMs(3000), 3000);
  EXPECT_FALSE(s.SawLateAnswer(2900, 3000));  // within its window: a second answer, not a late one
  EXPECT_TRUE(s.SawLateAnswer(3100, 3000));
  EXPECT_EQ(s.ReadWindowMs(3000), 3600);
  EXPECT_FALSE(s.SawLateAnswer(3050, 3000));  // earlier than what was learned: the window stays
  EXPECT_EQ(s.ReadWindowMs(3000), 3600);
  EXPECT_TRUE(s.SawLateAnswer(20000, 3000));
  EXPECT_EQ(s.ReadWindowMs(3000), 15000);
  EXPECT_EQ(s.lateAnswers, 3);
}

}  // namespace
}  // namespace talvik
