// The link side of Start, Stop, start-up and close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_meter_line.h"
#include "input_error.h"
#include "line_session.h"

namespace talvik {
namespace {

struct Fixture {
  testing::FakeMeterLine line;
  MeterLink link;
  Fixture() { link.serial = &line; }
};

TEST(LineSession, StartClosesTheChosenPortThreeTimes) {
  Fixture f;
  f.link.session.portNumber = 3;
  // A single call makes all three closes, and each of them is on the port chosen in the session.
  CloseChosenPort(f.link);
  EXPECT_EQ(f.line.closed, (std::vector<std::uint8_t>{3, 3, 3}));
}

TEST(LineSession, OpensAtTheSpeedOfTheListIndex) {
  const std::uint32_t bauds[] = {600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (int i = 0; i < 9; ++i) {
    // A new line for each index, so opened holds just the open made by this call.
    Fixture f;
    f.link.session.portNumber = 2;
    OpenAtSpeedIndex(f.link, i);
    // Has to be an assertion that stops the test: openedBaud[0] below must not be read if no open
    // was made.
    ASSERT_EQ(f.line.opened, std::vector<std::uint8_t>{2});
    EXPECT_EQ(f.line.openedBaud[0], bauds[i]);
  }
}

TEST(LineSession, NoOpenOutsideTheList) {
  // The two indexes right beside the valid range of 0 to 8.
  for (int index : {-1, 9}) {
    Fixture f;
    EXPECT_TRUE(OpenAtSpeedIndex(f.link, index)) << index;  // no open made, so none failed
    EXPECT_TRUE(f.line.opened.empty()) << index;
  }
}

// A line whose device will not open.
class RefusingLine : public testing::FakeMeterLine {
 public:
  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t d, std::uint8_t p, std::uint8_t s) override {
    // Recorded by the base class first, so the test can count the attempt although the call then
    // reports failure.
    FakeMeterLine::OpenCom(port, baud, d, p, s);
    return -1;
  }
};

TEST(LineSession, AnOpenThatFailsIsToldToTheCaller) {
  Fixture f;
  EXPECT_TRUE(OpenAtSpeedIndex(f.link, 4));
  RefusingLine refusing;
  f.link.serial = &refusing;
  EXPECT_FALSE(OpenAtSpeedIndex(f.link, 4));
  // The refused open is made once and not tried again.
  EXPECT_EQ(refusing.opened.size(), 1u);
}

TEST(LineSession, ZeroCountersLeavesTheFailureFlag) {
  Fixture f;
  // Three different non-zero values, so a counter that was left out or mixed up would show.
  f.link.counters = {5, 6, 7};
  f.link.session.failureFlag = 1;
  ZeroCounters(f.link);
  EXPECT_EQ(f.link.counters.requests, 0);
  EXPECT_EQ(f.link.counters.timeouts, 0);
  EXPECT_EQ(f.link.counters.errors, 0);
  EXPECT_EQ(f.link.session.failureFlag, 1);
}

TEST(LineSession, StartUpOpensPortOneAt9600AndStopClosesTheLinkPort) {
  Fixture f;
  OpenStartupPort(f.link);
  EXPECT_EQ(f.line.opened, std::vector<std::uint8_t>{1});
  EXPECT_EQ(f.line.openedBaud, std::vector<std::uint32_t>{9600});
  // OpenStartupPort opens port 1 without storing it in the session, so this close goes to port 0
  // and not to the port opened above.
  CloseLinkPort(f.link);  // port number still 0: never started
  EXPECT_EQ(f.line.closed, std::vector<std::uint8_t>{0});
}

TEST(ParseLinkByte, KeepsTheLowEightBits) {
  // Values beyond a byte wrap instead of being refused: 256 becomes 0, 513 is 2 * 256 + 1 and
  // becomes 1, and -1 becomes 255. A leading blank and a single sign are accepted.
  const std::vector<std::pair<std::string, int>> cases{{"0", 0}, {"255", 255}, {"256", 0}, {"-1", 255}, {" 7", 7},
                                                       {"+9", 9}, {"513", 1}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseLinkByte(text), expected) << text;
}

TEST(ParseLinkByte, RefusesWhatIsNotAnInteger) {
  // Refused are text without digits, a fraction, two signs in a row and a number too large for the
  // integer it is read into. The last differs from 256, which is read first and then cut to a
  // byte.
  for (const std::string text : {"abc", "", "1.5", "99999999999", "+-1", "++1", " "}) {
    EXPECT_THROW(ParseLinkByte(text), InputError) << text;
  }
}

}  // namespace
}  // namespace talvik
