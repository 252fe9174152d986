// WinSerialLibrary on real COM ports: under Wine, COM1 is a pseudo-terminal
// with the simulated meter behind it and COM2 one whose meter stays silent
// and COM4 one whose meter answers once and ends (packaging/windows/
// wine_tests.sh sets them up); COM9 has no device.
#include "win_serial_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>

#include "exchange.h"
#include "platform_paths.h"

namespace talvik {
namespace {

constexpr std::uint8_t kMeterPort = 1;
constexpr std::uint8_t kSilentPort = 2;
constexpr std::uint8_t kVanishingPort = 4;
constexpr std::uint8_t kMissingPort = 9;

struct Received {
  std::int16_t result;
  std::uint16_t report;
  qint64 elapsedMs;
};

Received Receive(WinSerialLibrary& serial, std::uint8_t port, std::uint16_t timeoutMs, std::uint16_t count) {
  std::array<std::uint8_t, 64> buf{};
  std::uint16_t report = 99;  // every receive must set it
  QElapsedTimer t;
  t.start();
  const std::int16_t n = serial.ReceiveBinary(port, buf.data(), timeoutMs, count, &report);
  return {n, report, t.elapsed()};
}

// A link to the meter at address 1 on that port.
MeterLink LinkOn(WinSerialLibrary& serial, std::uint8_t port) {
  MeterLink link;
  link.serial = &serial;
  link.session.portNumber = port;
  link.session.deviceAddress = 1;
  return link;
}

TEST(WinSerialLibrary, ComPortsAreTheDeviceNamespaceNames) {
  EXPECT_EQ(SerialDeviceForPort(1), "\\\\.\\COM1");
  EXPECT_EQ(SerialDeviceForPort(12), "\\\\.\\COM12");
  EXPECT_EQ(SerialDeviceForPort(0), "");
}

TEST(WinSerialLibrary, PortWithoutADeviceDoesNotOpenAndFailsAtOnce) {
  WinSerialLibrary serial;
  EXPECT_EQ(serial.OpenCom(kMissingPort, 9600, 8, 0, 0), -1);
  EXPECT_FALSE(serial.IsOpen(kMissingPort));
  const PortOpenDiagnosis why = serial.OpenFailure(kMissingPort);
  EXPECT_EQ(why.failure, PortOpenFailure::kOther);
  EXPECT_EQ(why.mapping.device, "\\\\.\\COM9");
  EXPECT_FALSE(why.systemReason.empty());  // the system's own words
  const Received r = Receive(serial, kMissingPort, 3000, 11);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.report, kReceivePortError);
  EXPECT_LT(r.elapsedMs, 200);
  const std::uint8_t byte = 0x23;
  EXPECT_EQ(serial.SendBinary(kMissingPort, &byte, 1), -1);
}

TEST(WinSerialLibrary, BadLineSettingsDoNotOpen) {
  WinSerialLibrary serial;
  EXPECT_EQ(serial.OpenCom(kMeterPort, 9600, 9, 0, 0), -1);  // data bits
  EXPECT_EQ(serial.OpenCom(kMeterPort, 9600, 8, 5, 0), -1);  // parity code
  EXPECT_EQ(serial.OpenCom(kMeterPort, 9600, 8, 0, 3), -1);  // stop-bit code
  EXPECT_FALSE(serial.IsOpen(kMeterPort));
}

TEST(WinSerialLibrary, ClockReadFromTheSimulatedMeter) {
  WinSerialLibrary serial;
  ASSERT_EQ(serial.OpenCom(kMeterPort, 115200, 8, 0, 0), 0);
  MeterLink link = LinkOn(serial, kMeterPort);
  const ClockReading c = ReadClock(link);
  EXPECT_EQ(link.counters.requests, 1);
  EXPECT_EQ(link.counters.errors, 0);
  EXPECT_EQ(link.session.failureFlag, 0);
  EXPECT_EQ(link.session.lastReceiveResult, 11);
  EXPECT_EQ(link.session.receiveReportWord, kReceiveComplete);
  EXPECT_GT(c.stamp, 0u);
  // Closed and opened again, the same port answers again.
  serial.CloseCom(kMeterPort);
  EXPECT_FALSE(serial.IsOpen(kMeterPort));
  ASSERT_EQ(serial.OpenCom(kMeterPort, 115200, 8, 0, 0), 0);
  ReadClock(link);
  EXPECT_EQ(link.counters.requests, 2);
  EXPECT_EQ(link.session.failureFlag, 0);
}

// The device behind the port goes away (a USB adapter pulled): the read or
// write that meets it marks the port lost, and every exchange after it
// fails at once without sending, where a silent line would wait each time.
TEST(WinSerialLibrary, ADeviceThatGoesAwayIsLostAndLaterExchangesFailAtOnce) {
  WinSerialLibrary serial;
  ASSERT_EQ(serial.OpenCom(kVanishingPort, 115200, 8, 0, 0), 0);
  MeterLink link = LinkOn(serial, kVanishingPort);
  ReadClock(link);
  ASSERT_EQ(link.session.failureFlag, 0) << "the meter's one answer";
  EXPECT_FALSE(serial.DeviceLost(kVanishingPort));
  // The simulator ends after that answer; give it the time to be gone.
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 500) QCoreApplication::processEvents();

  ReadClock(link);
  EXPECT_EQ(link.session.failureFlag, 1);
  EXPECT_TRUE(serial.DeviceLost(kVanishingPort));
  const std::int32_t requests = link.counters.requests;
  const std::int32_t timeouts = link.counters.timeouts;
  QElapsedTimer t;
  t.start();
  ReadClock(link);
  EXPECT_LT(t.elapsed(), 200);  // no attempt waits on a port that is gone
  EXPECT_EQ(link.counters.requests, requests + 1);  // the exchange is counted, failed once
  EXPECT_EQ(link.counters.timeouts, timeouts + 1);
  // Start opens it again: the device is gone, so the open fails and says so.
  EXPECT_EQ(serial.OpenCom(kVanishingPort, 115200, 8, 0, 0), -1);
  EXPECT_FALSE(serial.DeviceLost(kVanishingPort));
}

TEST(WinSerialLibrary, ReceiveOnASilentLineEndsAtItsTimeOut) {
  WinSerialLibrary serial;
  ASSERT_EQ(serial.OpenCom(kSilentPort, 9600, 8, 0, 0), 0);
  for (const std::uint16_t ms : {std::uint16_t{70}, std::uint16_t{3000}}) {
    const Received r = Receive(serial, kSilentPort, ms, 11);
    EXPECT_EQ(r.result, 0) << ms;
    EXPECT_EQ(r.report, kReceiveTimeout) << ms;
    EXPECT_GE(r.elapsedMs, ms - 10) << ms;
    EXPECT_LT(r.elapsedMs, ms + 500) << ms;
  }
}

// The window's pump runs between read slices: its timers keep firing during
// a whole 3000 ms receive. Prints the worst lateness of a 20 ms timer.
TEST(WinSerialLibrary, PumpKeepsTimersRunningDuringALongReceive) {
  WinSerialLibrary serial;
  serial.SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  ASSERT_EQ(serial.OpenCom(kSilentPort, 9600, 8, 0, 0), 0);
  constexpr int kTickMs = 20;
  QElapsedTimer clock;
  clock.start();
  qint64 last = -1;
  qint64 worstLateMs = 0;
  int ticks = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last >= 0) worstLateMs = std::max(worstLateMs, now - last - kTickMs);
    last = now;
    ++ticks;
  });
  tick.start(kTickMs);
  const Received r = Receive(serial, kSilentPort, 3000, 11);
  tick.stop();
  std::printf("3000 ms receive: %lld ms, %d ticks of the %d ms timer, worst lateness %lld ms\n",
              static_cast<long long>(r.elapsedMs), ticks, kTickMs, static_cast<long long>(worstLateMs));
  EXPECT_EQ(r.report, kReceiveTimeout);
  EXPECT_GE(ticks, 3000 / kTickMs / 4);
}

TEST(WinSerialLibrary, CloseFromInsideThePumpEndsTheReceive) {
  WinSerialLibrary serial;
  ASSERT_EQ(serial.OpenCom(kSilentPort, 9600, 8, 0, 0), 0);
  // "Stop" pressed while the receive waits, then "Start" opens it again.
  QTimer::singleShot(100, [&] {
    serial.CloseCom(kSilentPort);
    serial.OpenCom(kSilentPort, 9600, 8, 0, 0);
  });
  serial.SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  const Received r = Receive(serial, kSilentPort, 3000, 11);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.report, kReceivePortError);
  EXPECT_LT(r.elapsedMs, 1000);
  EXPECT_TRUE(serial.IsOpen(kSilentPort));  // the new open stands
}

}  // namespace
}  // namespace talvik
