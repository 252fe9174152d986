// The silent-meter watch: told once per job, only when the job's first
// exchange heard nothing at all in all its attempts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"
#include "silent_meter.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeMeterLine;

// The ways the fake line can behave towards the real exchange code. Each is played through two
// jobs, counting how often the watch reports silence. Garbles and Silent both fail the exchange,
// but only Silent leaves nothing heard.
enum class Line { Silent, Answers, Garbles, AnswersFromSecondExchange };

struct Case {
  const char* name;
  Line line;
  bool told;
};

class SilentMeterWatchTest : public ::testing::TestWithParam<Case> {};

TEST_P(SilentMeterWatchTest, ToldOnlyForAFirstExchangeThatHeardNothing) {
  const Case& c = GetParam();
  FakeMeterLine line;
  int requests = 0;
  line.responder = [&](const Bytes& r) -> std::optional<Bytes> {
    // Counts attempts, not exchanges, and is not reset for the second job.
    ++requests;
    switch (c.line) {
      case Line::Silent: return std::nullopt;
      case Line::Answers: return FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7);
      case Line::Garbles: {
        Bytes a = FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7);
        a[9] ^= 0xFF;  // every answer's sum spoilt: the exchange fails, but the meter is there
        return a;
      }
      case Line::AnswersFromSecondExchange:
        // A wholly silent first exchange uses up kUsualAttempts requests, so request
        // kUsualAttempts + 1 is the first of the second exchange and gets an answer.
        return requests > kUsualAttempts ? std::optional<Bytes>(FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7))
                                         : std::nullopt;
    }
    return std::nullopt;
  };
  MeterLink link;
  link.serial = &line;
  link.session.portNumber = 1;
  SilentMeterWatch watch;
  int told = 0;
  watch.onSilent = [&] { ++told; };
  link.watch = &watch;

  // Starts the watch's job before any exchange, so that the next read counts as the first.
  watch.BeginJob();
  const bool firstOk = ReadParameter(link, 0).ok;
  EXPECT_EQ(told, c.told ? 1 : 0) << c.name << " after the first exchange";
  ReadParameter(link, 3);
  ReadParameter(link, 9);
  EXPECT_EQ(told, c.told ? 1 : 0) << c.name << ": only the job's first exchange counts";
  // Garbled answers fail the read too, yet told stayed 0: a failed exchange alone is not silence.
  EXPECT_EQ(firstOk, c.line == Line::Answers);

  // The next job is watched afresh.
  watch.BeginJob();
  ReadParameter(link, 0);
  // On a silent line the second job reports once more, 1 + 1 = 2.
  EXPECT_EQ(told, c.line == Line::Silent ? 2 : told) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SilentMeterWatchTest,
    ::testing::Values(Case{"silent", Line::Silent, true}, Case{"answers", Line::Answers, false},
                      Case{"garbles", Line::Garbles, false},
                      Case{"silent first, answers later", Line::AnswersFromSecondExchange, true}),
    [](const auto& info) {
      // Test names allow no spaces or commas, which Case::name has, so they are made from the
      // enum.
      return std::string(info.param.line == Line::Silent    ? "Silent"
                         : info.param.line == Line::Answers ? "Answers"
                         : info.param.line == Line::Garbles ? "Garbles"
                                                            : "SilentFirstAnswersLater");
    });

// A line that falls silent after a good answer: given up at the third
// exchange in a row that heard nothing; silence before any good answer
// (the first exchange's watch says that), or with bytes heard, is not it.
TEST(SilentMeterWatch, GivesUpALineAfterThreeSilentExchangesFollowingAGoodAnswer) {
  struct Exchange {
    bool ok;
    bool heard;
  };
  struct Row {
    const char* name;
    std::vector<Exchange> exchanges;
    int givenUpAt;  // 1-based exchange at which the line is given up; 0: never
  };
  const Exchange good{true, true}, silent{false, false}, noisy{false, true};
  const Row rows[] = {
      {"ThreeSilentAfterAGoodOne", {good, silent, silent, silent, silent}, 4},
      {"SilentFromTheStart", {silent, silent, silent, silent}, 0},
      {"BytesHeardBreakTheRow", {good, silent, silent, noisy, silent, silent}, 0},
      {"AGoodAnswerBreaksTheRow", {good, silent, silent, good, silent, silent, silent}, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SilentMeterWatch watch;
    int givenUpAt = 0;
    int n = 0;
    watch.onGoneSilent = [&] {
      EXPECT_EQ(givenUpAt, 0) << "told twice";
      givenUpAt = n;
    };
    watch.BeginJob();
    for (const Exchange& e : row.exchanges) {
      ++n;
      watch.ExchangeEnded(e.ok, e.heard);
    }
    EXPECT_EQ(givenUpAt, row.givenUpAt);
  }
  // Each job starts afresh: the good answer of the job before does not count.
  SilentMeterWatch watch;
  bool gaveUp = false;
  watch.onGoneSilent = [&] { gaveUp = true; };
  watch.BeginJob();
  watch.ExchangeEnded(true, true);
  watch.BeginJob();
  for (int i = 0; i < 3; ++i) watch.ExchangeEnded(false, false);
  EXPECT_FALSE(gaveUp);
}

TEST(SilentMeterWatch, TheSlowMeterTextGivesTheLatenessInTenthsOfASecond) {
  EXPECT_EQ(SlowMeterText(3100), "Прибор отвечает медленно (3,1 с): ожидание ответа увеличено");
  EXPECT_EQ(SlowMeterText(3149), "Прибор отвечает медленно (3,1 с): ожидание ответа увеличено");
  EXPECT_EQ(SlowMeterText(3150), "Прибор отвечает медленно (3,2 с): ожидание ответа увеличено");
  EXPECT_EQ(SlowMeterText(8000), "Прибор отвечает медленно (8,0 с): ожидание ответа увеличено");
  EXPECT_EQ(LineGoneSilentText("COM1"), "Прибор перестал отвечать (COM1): задание прервано");
}

// A silent exchange on a line given up costs nothing: it fails at once
// without a frame, counted.
TEST(SilentMeterWatch, ALineGivenUpFailsEveryExchangeAtOnce) {
  FakeMeterLine line;
  line.responder = [](const Bytes& r) { return std::optional(FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7)); };
  MeterLink link;
  link.serial = &line;
  link.session.portNumber = 1;
  link.session.line.givenUp = true;
  const Reading<double> r = ReadCounter(link, 3);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(link.counters.timeouts, 1);
  EXPECT_EQ(link.session.failureFlag, 1);
  ForgetLine(link.session);  // Start, or the next node
  EXPECT_TRUE(ReadCounter(link, 3).ok);
}

}  // namespace
}  // namespace talvik
