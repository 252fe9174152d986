// QtSerialLibrary on a pseudo-terminal pair: receive bounds, queued extra
// bytes, several ports, reopen, the far end vanishing, and the responsive
// wait with a close from inside its event loop.
#include "qt_serial_library.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <map>
#include <thread>

#include "exchange.h"
#include "fake_meter_line.h"
#include "pty_meter.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::PtyPair;

// What one receive gave back, and how long it took.
struct Received {
  // Bytes received, 0 if none came in time, or -1 if the port was not open. Bytes that came before
  // the port was lost are still counted.
  std::int16_t result;
  std::uint16_t report;
  qint64 elapsedMs;
};

struct Fixture {
  // A map keeps its elements in place, so adding a pair leaves references from Pty() valid. It is
  // declared before serial so that the ports are destroyed before their pseudo-terminals.
  std::map<std::uint8_t, PtyPair> ptys;
  QtSerialLibrary serial{[this](std::uint8_t port) {
    auto it = ptys.find(port);
    // A port without a pair gets no device path; PortWithoutADeviceDoesNotOpen relies on this.
    return it == ptys.end() ? std::string() : it->second.SlavePath();
  }};
  std::array<std::uint8_t, 64> buf{};
  Fixture() { ptys[1]; }
  PtyPair& Pty(std::uint8_t port = 1) { return ptys.at(port); }
  // ASSERT_EQ leaves this helper, not the calling test, which goes on after a failed open.
  void Open(std::uint8_t port = 1) { ASSERT_EQ(serial.OpenCom(port, 115200, 8, 0, 0), 0); }
  // Without into the bytes land in buf, so count must stay within its 64 bytes.
  Received Receive(std::uint16_t timeoutMs, std::uint16_t count, std::uint8_t* into = nullptr,
                   std::uint8_t port = 1) {
    std::uint16_t report = 99;  // every receive must set it
    QElapsedTimer t;
    t.start();
    const std::int16_t n = serial.ReceiveBinary(port, into != nullptr ? into : buf.data(), timeoutMs, count, &report);
    return {n, report, t.elapsed()};
  }
};

TEST(QtSerialLibrary, ReceiveOnAPortNotOpenFailsAtOnce) {
  Fixture f;
  QElapsedTimer t;
  t.start();
  const Received never = f.Receive(3000, 11);
  EXPECT_EQ(never.result, -1);
  EXPECT_EQ(never.report, kReceivePortError);
  // The second way to be not open: opened once, then closed. Both ways share the 200 ms limit
  // below.
  f.Open();
  f.serial.CloseCom(1);
  EXPECT_EQ(f.Receive(3000, 11).result, -1);
  EXPECT_EQ(f.serial.SendBinary(1, f.buf.data(), 11), -1);
  EXPECT_LT(t.elapsed(), 200);
}

TEST(QtSerialLibrary, SendHandsEveryByteToTheLine) {
  Fixture f;
  f.Open();
  const Bytes frame{0x23, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0x32, 0x0D};
  EXPECT_EQ(f.serial.SendBinary(1, frame.data(), 11), 11);
  EXPECT_EQ(f.Pty().Read(11, 1000), frame);  // raw: CR and 0x11/0x13 pass untouched
}

TEST(QtSerialLibrary, ReceiveReturnsOnceTheCountIsInAndKeepsTheRest) {
  Fixture f;
  f.Open();
  // The receive blocks this thread, so the bytes must come from another. It sends 7 and then 8;
  // the receive asks for 11, takes 7 + 4 and leaves 4 for the next call.
  std::thread writer([&] {
    f.Pty().Write({1, 2, 3, 4, 5, 0x11, 0x13});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    f.Pty().Write({0x0D, 9, 10, 11, 12, 13, 14, 15});
  });
  const Received first = f.Receive(3000, 11);
  writer.join();
  EXPECT_EQ(first.result, 11);
  EXPECT_EQ(first.report, kReceiveComplete);
  EXPECT_LT(first.elapsedMs, 1500);
  // The twelfth byte is still 0: nothing was written past the count asked for.
  EXPECT_EQ(Bytes(f.buf.begin(), f.buf.begin() + 12), (Bytes{1, 2, 3, 4, 5, 0x11, 0x13, 0x0D, 9, 10, 11, 0}));
  f.buf.fill(0);
  // Four queued bytes cannot fill 40, so this call runs to its time-out and still hands them over.
  const Received rest = f.Receive(200, 40);
  EXPECT_EQ(rest.result, 4);
  EXPECT_EQ(rest.report, kReceiveTimeout);
  EXPECT_EQ(Bytes(f.buf.begin(), f.buf.begin() + 5), (Bytes{12, 13, 14, 15, 0}));
}

TEST(QtSerialLibrary, ReceiveEndsAtItsTimeOut) {
  Fixture f;
  f.Open();
  const Received r = f.Receive(250, 11);
  EXPECT_EQ(r.result, 0);
  // Allows the wait to end up to 10 ms early by this clock.
  EXPECT_GE(r.elapsedMs, 240);
  EXPECT_LT(r.elapsedMs, 1000);
  EXPECT_EQ(r.report, kReceiveTimeout);
}

TEST(QtSerialLibrary, SeveralPortsOpenAtOnceAndReopenWorks) {
  Fixture f;
  // The pair must exist before the open, which asks the mapper for its path.
  f.ptys[3];
  f.Open(1);
  f.Open(3);
  f.Open(3);  // a second open closes and reopens: no lock-file refusal
  EXPECT_TRUE(f.serial.IsOpen(1));
  EXPECT_TRUE(f.serial.IsOpen(3));
  const Bytes a{0xAA}, b{0xBB};
  f.serial.SendBinary(1, a.data(), 1);
  f.serial.SendBinary(3, b.data(), 1);
  EXPECT_EQ(f.Pty(1).Read(1, 1000), a);
  EXPECT_EQ(f.Pty(3).Read(1, 1000), b);
  f.serial.CloseCom(3);
  f.serial.CloseCom(3);  // not open: nothing happens
  f.serial.CloseCom(7);  // never opened
  EXPECT_TRUE(f.serial.IsOpen(1));
  EXPECT_FALSE(f.serial.IsOpen(3));
}

TEST(QtSerialLibrary, PortWithoutADeviceDoesNotOpen) {
  Fixture f;
  EXPECT_EQ(f.serial.OpenCom(5, 9600, 8, 0, 0), -1);
  EXPECT_FALSE(f.serial.IsOpen(5));
}

TEST(QtSerialLibrary, FarEndClosingMidReceiveDoesNotHang) {
  Fixture f;
  f.Open();
  std::thread closer([&] {
    f.Pty().Write({0x23, 0x01});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    f.Pty().CloseMaster();
  });
  const Received cut = f.Receive(3000, 11);
  closer.join();
  EXPECT_LT(cut.elapsedMs, 2000);
  // The two bytes sent before the hang-up are returned, with the port error in the report. The
  // next receive finds the port closed and gives -1.
  EXPECT_EQ(cut.result, 2);
  EXPECT_EQ(cut.report, kReceivePortError);
  const Received after = f.Receive(3000, 11);
  EXPECT_EQ(after.result, -1);
  EXPECT_LT(after.elapsedMs, 200);
}

TEST(QtSerialLibrary, ExchangeThroughAPseudoTerminal) {
  Fixture f;
  f.Open();
  // The answer is made on the meter's own thread. Being declared after f, the meter is destroyed
  // first and joins that thread while the pseudo-terminal still exists.
  testing::PtyMeter meter(f.Pty(), [](const Bytes& r) {
    return std::optional<Bytes>(testing::FakeMeterLine::Answer(r[1], r[2], 7, 0, 1104081405u));
  });
  MeterLink link;
  link.serial = &f.serial;
  link.session.portNumber = 1;
  link.session.deviceAddress = 1;
  const ClockReading c = ReadClock(link);
  EXPECT_EQ(c.stamp, 1104081405u);
  EXPECT_EQ(c.seconds, 7);
  EXPECT_EQ(link.counters.requests, 1);
  EXPECT_EQ(link.session.failureFlag, 0);
  EXPECT_EQ(link.session.lastReceiveResult, 11);
  EXPECT_EQ(link.session.receiveReportWord, kReceiveComplete);
}

TEST(QtSerialLibrary, ResponsiveWaitKeepsTimersRunningAndGetsTheBytes) {
  Fixture f;
  f.Open();
  f.serial.SetResponsiveWait(true);
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(20);
  // A plain thread, so the bytes arrive whether or not the event loop runs; the ticks alone prove
  // that it did. In 200 ms a 20 ms timer could fire about ten times, and three are enough.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    f.Pty().Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  });
  const Received r = f.Receive(3000, 11);
  writer.join();
  EXPECT_EQ(r.result, 11);
  EXPECT_EQ(r.report, kReceiveComplete);
  EXPECT_LT(r.elapsedMs, 1500);
  EXPECT_GE(ticks, 3);  // the window's timers ran while we waited
  EXPECT_EQ(f.buf[10], 11);
}

TEST(QtSerialLibrary, CloseFromInsideTheResponsiveWaitEndsItAtOnce) {
  Fixture f;
  f.Open();
  f.serial.SetResponsiveWait(true);
  f.Pty().Write({0x23, 0x01, 0x05});
  // "Stop" pressed while the receive waits; then "Start" opens it again.
  QTimer::singleShot(100, [&] {
    // Both calls run inside the receive's event loop. The receive belongs to the open that was
    // closed, so it must not go on waiting on the new one: it ends with the three bytes it had and
    // a port error.
    f.serial.CloseCom(1);
    f.serial.OpenCom(1, 9600, 8, 0, 0);
  });
  const Received r = f.Receive(3000, 11);
  EXPECT_LT(r.elapsedMs, 1000);
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.report, kReceivePortError);
  EXPECT_TRUE(f.serial.IsOpen(1));  // the new open stands
  // The reopened port has to carry data, not just report itself open.
  const Bytes a{0x42};
  EXPECT_EQ(f.serial.SendBinary(1, a.data(), 1), 1);
  EXPECT_EQ(f.Pty().Read(1, 1000), a);
}

TEST(QtSerialLibrary, NestedResponsiveWaitsOnTwoPorts) {
  Fixture f;
  f.ptys[2];
  f.Open(1);
  f.Open(2);
  f.serial.SetResponsiveWait(true);
  // The inner receive needs its own buffer, as the outer one is still filling buf.
  std::array<std::uint8_t, 64> inner{};
  Received innerReceived{};
  // A handler run inside the outer wait starts a receive of its own; the
  // outer's bytes arrive meanwhile and must not wait for its deadline.
  QTimer::singleShot(50, [&] {
    // The outer's 11 bytes are written first, then the inner receive waits out 300 ms on the
    // silent port 2. The outer call can return when this handler is done, at about 50 + 300 = 350
    // ms, far from its 3000 ms deadline.
    f.Pty(1).Write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    innerReceived = f.Receive(300, 11, inner.data(), 2);
  });
  const Received outer = f.Receive(3000, 11);
  EXPECT_EQ(outer.result, 11);
  EXPECT_LT(outer.elapsedMs, 1500);
  EXPECT_EQ(innerReceived.result, 0);
}

}  // namespace
}  // namespace talvik
