// One meter's session of talvarc-cli on a scripted line: what the link
// learned of one node's line and meter does not hold for the next node.
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli_host.h"
#include "cli_options.h"
#include "fake_meter_line.h"
#include "meter_session.h"
#include "stoppable_line.h"
#include "talvarc_state.h"
#include "talvik_home.h"

namespace talvik::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;
using talvik::testing::FakeMeterLine;

TEST(MeterSessionTest, TheNextNodeIsNotHeldToTheEchoOfTheOneBefore) {
  talvik::testing::TalvikHome home;
  FakeMeterLine fake;
  bool secondNode = false;
  // The first node's meter echoes address, code and index; the second's
  // answers every parameter with index 0.
  fake.responder = [&secondNode](const Bytes& r) -> std::optional<Bytes> {
    return FakeMeterLine::Answer(r[1], r[2], secondNode ? 0 : r[3], 0, std::bit_cast<std::uint32_t>(1.0f));
  };
  StopFlag noStop{0};
  StoppableLine line(fake, noStop);
  TalvarcState state(home.Root() / "arc");
  state.link.serial = &line;
  state.link.session.portNumber = 1;
  CliHost host(ProgressStyle::Quiet, stderr);
  state.link.pump = &host;
  const CliOptions options;
  MeterSession session(options, state, line, host, nullptr);

  EXPECT_EQ(session.Run("").exitCode, kExitAllRead);
  ASSERT_TRUE(state.link.session.echo.Learned(kEchoIndex));
  secondNode = true;
  const SessionOutcome second = session.Run("");
  EXPECT_EQ(second.exitCode, kExitAllRead) << second.message;
  EXPECT_EQ(state.link.session.echo.rejectedAnswers, 0);
  EXPECT_EQ(state.link.counters.timeouts, 0);
}

}  // namespace
}  // namespace talvik::cli
