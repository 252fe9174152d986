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

}  // namespace
}  // namespace talvik
