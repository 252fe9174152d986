// The AT-command modem in front of the simulated meter.
#include <gtest/gtest.h>
#include <unistd.h>

#include "metersim_process.h"
#include "raw_line.h"

namespace {

using metersim_test::Bytes;
using metersim_test::NowMs;
using metersim_test::RawLine;
using metersim_test::Request;
using metersim_test::Text;
using talvik::testing::MeterSimProcess;

// The sleeps and limits of the dialling tests are chosen against these 300 ms delays, so changing
// one means checking the other.
MeterSimProcess StartModem(std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--modem", "--connect-delay-ms", "300", "--guard-ms", "300"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The class can be neither copied nor moved; returning a temporary works because C++17 builds it
  // directly in the caller's variable.
  return MeterSimProcess(args);
}

TEST(Modem, CommandsEchoAndResultForms) {
  MeterSimProcess sim({"--modem"});
  RawLine line(sim.DevicePath());
  struct Case {
    const char* sent;
    const char* answer;
  };
  // Echo is on at first; ATE0 is still echoed since it arrives before it acts.
  const Case cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"AT&F\r", "AT&F\r\r\nOK\r\n"},
      {"ATE0\r", "ATE0\r\r\nOK\r\n"},
      {"ATL1\r", "\r\nOK\r\n"},
      {"AT&D0\r", "\r\nOK\r\n"},
      {"ATX3\r", "\r\nOK\r\n"},
      {"ATS0=2\r", "\r\nOK\r\n"},
      {"AT+IPR=9600\r", "\r\nOK\r\n"},
      {"AT\\Q0\r", "\r\nOK\r\n"},
      {"AT&W\r", "\r\nOK\r\n"},
      {"ATK\r", "\r\nERROR\r\n"},
      {"ATV0\r", "0\r"},
      {"ATK\r", "4\r"},
      {"ATH\r", "0\r"},
      {"ATE1V1\r", "\r\nOK\r\n"},
      {"at\r", "at\r\r\nOK\r\n"},
  };
  // The order matters, since one modem keeps its state through all cases: ATE0 silences the echo
  // for those that follow, and ATV0 turns results into digits until ATE1V1 restores words and
  // echo.
  for (const Case& c : cases) {
    line.Write(std::string(c.sent));
    const std::string expected = c.answer;
    EXPECT_EQ(Text(line.Read(expected.size(), 1000)), expected) << c.sent;
    // The read above stops at the expected length, so this short wait is what catches surplus
    // bytes.
    EXPECT_TRUE(line.ReadFor(50).empty()) << c.sent;
  }
}

TEST(Modem, NoMeterBeforeTheCall) {
  MeterSimProcess sim({"--modem"});
  RawLine line(sim.DevicePath());
  // A request in command mode is line noise: no answer and no echo.
  EXPECT_TRUE(line.Ask(Request(1, 5, 9, 0, 0), 300).empty());
}

TEST(Modem, DialConnectEscapeHangUp) {
  MeterSimProcess sim = StartModem();
  RawLine line(sim.DevicePath());
  line.Write(std::string("ATE0\r"));
  // Five echoed characters and six of result make the 11.
  EXPECT_EQ(Text(line.Read(11, 1000)), "ATE0\r\r\nOK\r\n");

  // The dialler pads its line to 15 characters.
  const long long dialled = NowMs();
  line.Write(std::string("ATD+7900123456 \r"));
  EXPECT_EQ(Text(line.Read(16, 2000)), "\r\nCONNECT 9600\r\n");
  // CONNECT may not come before the 300 ms connect delay; 20 ms are allowed for timing.
  EXPECT_GE(NowMs() - dialled, 280);

  // Data mode: the meter answers.
  const Bytes a = line.Ask(Request(1, 5, 9, 0, 0));
  EXPECT_EQ(a, (Bytes{0x23, 0x01, 0x05, 0x09, 0x00, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0x0D}));

  // "+++" without the silence before it is data; no OK comes.
  line.Write(std::string("+++"));
  // 500 ms outlasts the 300 ms guard time, so an OK would have shown up by now.
  EXPECT_TRUE(line.ReadFor(500).empty());
  usleep(400 * 1000);
  line.Write(std::string("+++"));
  EXPECT_EQ(Text(line.Read(6, 1500)), "\r\nOK\r\n");
  // Command mode with the call held: no meter.
  EXPECT_TRUE(line.Ask(Request(1, 5, 9, 0, 0), 300).empty());
  line.Write(std::string("ATO\r"));
  EXPECT_EQ(Text(line.Read(16, 1000)), "\r\nCONNECT 9600\r\n");
  EXPECT_EQ(line.Ask(Request(1, 5, 9, 0, 0)).size(), 11u);

  // The exchange just made broke the silence, so more than the guard time must pass again before
  // "+++" counts as an escape.
  usleep(400 * 1000);
  line.Write(std::string("+++"));
  EXPECT_EQ(Text(line.Read(6, 1500)), "\r\nOK\r\n");
  line.Write(std::string("ATH\r"));
  EXPECT_EQ(Text(line.Read(6, 1000)), "\r\nOK\r\n");
  // After the hang-up there is no call to return to, so the same ATO now fails.
  line.Write(std::string("ATO\r"));
  EXPECT_EQ(Text(line.Read(14, 1000)), "\r\nNO CARRIER\r\n");
}

TEST(Modem, NumericConnectAndFailedCall) {
  {
    MeterSimProcess sim = StartModem();
    RawLine line(sim.DevicePath());
    line.Write(std::string("ATE0V0\r"));
    // The command is echoed before it takes effect, but its result is already the digit 0. The
    // dialling below then yields a bare "1\r".
    EXPECT_EQ(line.ReadUntil("V0\r0\r", 1000), "ATE0V0\r0\r");
    line.Write(std::string("ATD5551234\r"));
    EXPECT_EQ(Text(line.Read(2, 2000)), "1\r");
  }
  {
    MeterSimProcess sim = StartModem({"--no-carrier"});
    RawLine line(sim.DevicePath());
    line.Write(std::string("ATD5551234\r"));
    // Echo is still on in this new modem, so the dialled line comes back before the result.
    EXPECT_EQ(line.ReadUntil("NO CARRIER\r\n", 2000), "ATD5551234\r\r\nNO CARRIER\r\n");
    EXPECT_TRUE(line.Ask(Request(1, 5, 9, 0, 0), 300).empty());
  }
}

TEST(Modem, FarEndHangsUp) {
  MeterSimProcess sim = StartModem({"--hangup-after-ms", "300"});
  RawLine line(sim.DevicePath());
  line.Write(std::string("ATE0\r"));
  line.ReadUntil("OK\r\n", 1000);
  line.Write(std::string("ATD5551234\r"));
  // The whole text since dialling is compared, so the call must first connect and then drop. The
  // 2000 ms cover both 300 ms delays.
  EXPECT_EQ(line.ReadUntil("NO CARRIER\r\n", 2000), "\r\nCONNECT 9600\r\n\r\nNO CARRIER\r\n");
}

}  // namespace
