// One meter's session over a scripted line: a meter that gives not one byte
// to the identification's first request ends the run with code 5 and no
// report files, said at once on stderr; --patient keeps the whole
// identification.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_host.h"
#include "cli_options.h"
#include "fake_meter_line.h"
#include "meter_session.h"
#include "silent_meter.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

namespace fs = std::filesystem;
using Frame = std::vector<std::uint8_t>;
using talvik::testing::FakeMeterLine;
using talvik::testing::TalvikHome;

struct SessionRun {
  SessionOutcome outcome;
  std::string err;
  std::size_t frames = 0;
  std::size_t files = 0;
};

// A scripted line whose device is gone from the start when told so.
struct LosingLine : FakeMeterLine {
  bool lost = false;
  bool DeviceLost(std::uint8_t /*port*/) const override { return lost; }
};

// silent(n): the meter says nothing to the n-th frame (1-based).
SessionRun RunSession(bool patient, bool current, const std::function<bool(std::size_t)>& silent, bool lost = false) {
  TalvikHome home;
  const fs::path arc = home.Root() / "arc";
  LosingLine fake;
  fake.lost = lost;
  std::size_t frames = 0;
  fake.responder = [&](const Frame& r) -> std::optional<Frame> {
    if (silent(++frames)) return std::nullopt;
    return FakeMeterLine::Answer(r[1], r[2], r[3], 0, 0x3F800000);  // 1.0
  };
  StopFlag noSignal{0};
  StoppableLine line(fake, noSignal);
  std::FILE* err = std::tmpfile();
  CliHost host(ProgressStyle::Quiet, err);
  CliOptions o;
  o.device = "/dev/null";
  o.patient = patient;
  o.jobs.current = current;
  TalvarcState state(arc);
  state.link.serial = &line;
  state.link.pump = &host;
  state.link.session.portNumber = 1;
  FillParameterTable(state.parameters);
  MeterSession session(o, state, line, host, nullptr);
  SessionRun run;
  run.outcome = session.Run("");
  EXPECT_EQ(state.link.watch, nullptr);  // no watch left behind on the link
  std::rewind(err);
  for (int c; (c = std::fgetc(err)) != EOF;) run.err += static_cast<char>(c);
  std::fclose(err);
  run.frames = frames;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(arc)) ++run.files;
  return run;
}

const std::string kTold = std::string("talvarc-cli: ") + kSilentMeterText + "\n";

TEST(SilentMeterSession, EndsAfterTheFirstRequestsAttemptsWithCodeFiveAndNoFiles) {
  const SessionRun r = RunSession(false, true, [](std::size_t) { return true; });
  EXPECT_EQ(r.outcome.exitCode, kExitMeterSilent);
  EXPECT_EQ(r.frames, static_cast<std::size_t>(kUsualAttempts));  // one exchange, all its attempts
  EXPECT_EQ(r.files, 0u);
  EXPECT_EQ(r.outcome.jobsDone, 0);
  EXPECT_NE(r.err.find(kTold), std::string::npos) << r.err;  // also with --quiet
  EXPECT_NE(r.outcome.message.find("прибор не отвечает"), std::string::npos) << r.outcome.message;
}

TEST(SilentMeterSession, PatientKeepsTheWholeIdentification) {
  const SessionRun r = RunSession(true, false, [](std::size_t) { return true; });
  EXPECT_EQ(r.outcome.exitCode, kExitSomeFailed);
  EXPECT_EQ(r.frames, static_cast<std::size_t>(kIdentificationReads * kUsualAttempts));
  EXPECT_EQ(r.files, 0u);
  EXPECT_NE(r.err.find(kTold), std::string::npos) << r.err;
}

TEST(SilentMeterSession, AMeterThatAnswersLaterInTheFirstRequestIsNotSilent) {
  // Silent to ten attempts, the eleventh answered: nothing is said.
  const SessionRun r = RunSession(false, true, [](std::size_t n) { return n < kUsualAttempts; });
  EXPECT_EQ(r.outcome.exitCode, kExitAllRead) << r.outcome.message;
  EXPECT_EQ(r.err.find(kSilentMeterText), std::string::npos) << r.err;
  EXPECT_EQ(r.files, 4u);
}

TEST(SilentMeterSession, ALaterJobsSilentFirstRequestIsToldAndTheRunGoesOn) {
  // The identification's eight reads answer; the current values' first exchange does not.
  const std::size_t ident = kIdentificationReads;
  const SessionRun r = RunSession(false, true, [&](std::size_t n) { return n > ident && n <= ident + kUsualAttempts; });
  EXPECT_EQ(r.outcome.exitCode, kExitSomeFailed);  // one failed exchange, the job done
  EXPECT_EQ(r.outcome.jobsDone, 2);
  EXPECT_NE(r.err.find(kTold), std::string::npos) << r.err;
}

// The port gone before the first request: the port's loss with code 3 and
// its message, never «прибор не отвечает», also with --patient.
TEST(SilentMeterSession, APortGoneBeforeTheFirstRequestIsThreeAndNotASilentMeter) {
  for (const bool patient : {false, true}) {
    SCOPED_TRACE(patient);
    const SessionRun r = RunSession(patient, true, [](std::size_t) { return false; }, true);
    EXPECT_EQ(r.outcome.exitCode, kExitCannotOpen);
    EXPECT_EQ(r.frames, 0u);
    EXPECT_EQ(r.outcome.jobsDone, 0);
    EXPECT_NE(r.outcome.message.find("Связь с портом потеряна"), std::string::npos) << r.outcome.message;
    EXPECT_EQ(r.err.find(kSilentMeterText), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace talvik::cli
