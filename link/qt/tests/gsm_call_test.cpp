// A whole GSM call through the real serial layer against the simulated
// meter sitting behind a simulated modem on a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "exchange.h"
#include "meter_link.h"
#include "metersim_process.h"
#include "modem_commands.h"
#include "qt_serial_library.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kPort = 1;
constexpr auto kConnectDelay = 300ms;
constexpr auto kGuard = 200ms;

struct Call {
  explicit Call(std::vector<std::string> args) : sim(std::move(args)) {
    link.serial = &serial;
    link.session.portNumber = kPort;
    link.session.deviceAddress = 1;
    serial.OpenCom(kPort, 9600, 8, 0, 0);
  }
  ~Call() { serial.CloseCom(kPort); }

  // What the modem has said since the last look, as text.
  std::string Drain() {
    std::string text;
    std::uint8_t buf[64];
    std::uint16_t report = 0;
    for (;;) {
      const std::int16_t n = serial.ReceiveBinary(kPort, buf, 300, sizeof buf, &report);
      if (n <= 0) return text;
      text.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
  }

  testing::MeterSimProcess sim;
  QtSerialLibrary serial{[this](std::uint8_t) { return sim.DevicePath(); }};
  MeterLink link;
};

std::vector<std::string> ModemArgs(std::chrono::milliseconds connectDelay) {
  return {"--modem", "--connect-delay-ms", std::to_string(connectDelay.count()), "--guard-ms",
          std::to_string(kGuard.count()), "--set", "param 9 12345", "--set", "param 10 2.5"};
}

TEST(GsmCall, DialReadOverTheCallAndHangUp) {
  Call call(ModemArgs(kConnectDelay));
  MeterLink& link = call.link;

  SendDialCommand(link, "ATD+79001234567");
  std::this_thread::sleep_for(kConnectDelay + 500ms);  // the program waits, it never reads the answer

  // The modem's words after the dial lie on the line: the pre-read takes them.
  EXPECT_EQ(ReadParameter(link, 9).value, 12345.0);
  EXPECT_EQ(ReadParameter(link, 10).value, 2.5);
  EXPECT_EQ(ReadParameter(link, 9).value, 12345.0);
  EXPECT_EQ(link.session.failureFlag, 0);
  EXPECT_EQ(link.counters.errors, 0);
  EXPECT_EQ(link.counters.requests, 3);

  std::this_thread::sleep_for(kGuard + 200ms);  // silence before the escape
  SendEscape(link);
  std::this_thread::sleep_for(kGuard + 200ms);  // and after it
  EXPECT_NE(call.Drain().find("OK"), std::string::npos) << "back in command mode";
  SendHangUp(link);
  EXPECT_NE(call.Drain().find("OK"), std::string::npos) << "the call is ended";
  EXPECT_EQ(link.counters.requests, 3);
}

// The call never comes up: the meter is never reached, every attempt of the
// exchange fails, and the failure shows in the flag and the counters.
TEST(GsmCall, CallThatNeverConnectsFailsTheExchanges) {
  Call call(ModemArgs(10min));
  MeterLink& link = call.link;

  SendDialCommand(link, "ATD+79001234567");
  std::this_thread::sleep_for(kConnectDelay + 500ms);
  ReadParameter(link, 9);

  EXPECT_EQ(link.session.failureFlag, 1);
  EXPECT_EQ(link.counters.requests, 12);  // the first plus one per failed attempt
  EXPECT_EQ(link.counters.errors, 11);
  EXPECT_EQ(link.counters.timeouts, 1);
}

}  // namespace
}  // namespace talvik
