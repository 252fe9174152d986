// The operator's first hour with the window over the scripted line: a meter
// that does not answer is told at once, and an identification ended early
// still leaves the hang-up reachable.
#include <cstdint>
#include <optional>
#include <vector>

#include "fake_meter_line.h"
#include "silent_meter.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

using Frame = std::vector<std::uint8_t>;

std::unique_ptr<TForm1> MakeForm(FakeMeterLine& line) {
  TForm1::Options o;
  o.serial = &line;
  return std::make_unique<TForm1>(o);
}

const QString kSilent = QString::fromUtf8(kSilentMeterText);

struct MeterCase {
  const char* name;
  bool answers;  // with a good sum
  bool garbles;  // answers, every sum spoilt
  bool told;
};

class SilentMeterWindowTest : public ::testing::TestWithParam<MeterCase> {
 protected:
  TalvikHome home;
};

class FirstHourWindowTest : public ::testing::Test {
 protected:
  TalvikHome home;
};

TEST_P(SilentMeterWindowTest, PanelFourSaysSoAsTheFirstExchangeEndsAndTheJobGoesOn) {
  const MeterCase& c = GetParam();
  FakeMeterLine line;
  auto f = MakeForm(line);
  int frames = 0;
  QString panelAtSecondExchange;
  line.responder = [&](const Frame& r) -> std::optional<Frame> {
    ++frames;
    const bool secondExchange = c.answers ? frames == 2 : frames == kUsualAttempts + 1;
    if (secondExchange) panelAtSecondExchange = PanelWhole(*f);
    if (!c.answers && !c.garbles) return std::nullopt;
    Frame a = FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7);
    if (c.garbles) a[9] ^= 0xFF;
    return a;
  };
  Control<QPushButton>(*f, "Button13")->click();  // Start: the identification
  EXPECT_EQ(panelAtSecondExchange == kSilent, c.told) << c.name << ": " << panelAtSecondExchange.toStdString();
  // Not shortened: all eight reads were made.
  EXPECT_EQ(frames, c.answers ? 8 : 8 * kUsualAttempts) << c.name;
  // The job's own end text follows.
  EXPECT_EQ(Text(*f, "Label52"), c.answers ? QStringLiteral("Параметры записаны") : QStringLiteral("Параметры не считаны"))
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(Meters, SilentMeterWindowTest,
                         ::testing::Values(MeterCase{"Silent", false, false, true},
                                           MeterCase{"Answers", true, false, false},
                                           MeterCase{"Garbles", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirstHourWindowTest, EveryJobIsWatchedOnItsOwnFirstExchange) {
  FakeMeterLine line;
  auto f = MakeForm(line);
  bool silent = false;
  QString panelAtSecondFrame;
  int frames = 0;
  line.responder = [&](const Frame& r) -> std::optional<Frame> {
    if (++frames == kUsualAttempts + 1) panelAtSecondFrame = PanelWhole(*f);
    if (silent) return std::nullopt;
    return FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7);
  };
  Control<QPushButton>(*f, "Button13")->click();  // a meter that answers: nothing said
  EXPECT_NE(PanelWhole(*f), kSilent);
  silent = true;  // the cable comes off
  frames = 0;
  Control<QPushButton>(*f, "Button4")->click();  // current values
  EXPECT_EQ(panelAtSecondFrame, kSilent);
}

TEST_F(FirstHourWindowTest, StopInsideTheIdentificationStillEnablesTheHangUp) {
  FakeMeterLine line;
  auto f = MakeForm(line);
  int frames = 0;
  line.responder = [&](const Frame& r) -> std::optional<Frame> {
    if (++frames == 3) Control<QPushButton>(*f, "Button14")->click();  // Stop, inside the identification
    return FakeMeterLine::Answer(r[1], r[2], r[3], 0, 7);
  };
  Control<QPushButton>(*f, "Button13")->click();
  EXPECT_FALSE(f->JobRunning());
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(Text(*f, "Label52"), QStringLiteral("Остановлено"));
  EXPECT_TRUE(Control<QPushButton>(*f, "Button8")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled());
}

}  // namespace
}  // namespace talvik::testing
