// The communications control on the Win32 serial layer: under Wine, COM3 is
// a pseudo-terminal with the simulated modem behind it (wine_tests.sh sets
// it up); COM9 has no device.
#include "comm_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace modemprep {
namespace {

constexpr int kModemPort = 3;

// Polls the control as the window's timer does, until the text holds what
// is wanted or two seconds pass.
QString ReadUntil(CommControl& comm, const QString& wanted) {
  QString got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!got.contains(wanted) && std::chrono::steady_clock::now() < end) {
    if (comm.InBufferCount() > 0) got += comm.Input().toString();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return got;
}

TEST(WinCommControl, TheModemAnswersACommandWithEchoAndOk) {
  CommControl comm;
  comm.SetCommPort(kModemPort);
  comm.SetSettings(QStringLiteral("9600,N,8,1"));
  comm.SetRTSEnable(true);
  comm.SetPortOpen(true);
  ASSERT_TRUE(comm.PortOpen());
  comm.SetOutput(QStringLiteral("AT\r"));
  const QString answer = ReadUntil(comm, QStringLiteral("OK\r\n"));
  EXPECT_EQ(answer, QStringLiteral("AT\r\r\nOK\r\n"));
  // New settings on the open port, then one more command.
  comm.SetSettings(QStringLiteral("19200,N,8,1"));
  comm.SetOutput(QStringLiteral("ATE0\r"));
  EXPECT_TRUE(ReadUntil(comm, QStringLiteral("OK\r\n")).endsWith(QStringLiteral("OK\r\n")));
  comm.SetPortOpen(false);
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(comm.InBufferCount(), 0);
}

TEST(WinCommControl, APortWithoutADeviceSaysWhichAndWhy) {
  CommControl comm;
  comm.SetCommPort(9);
  try {
    comm.SetPortOpen(true);
    FAIL() << "COM9 opened";
  } catch (const CommError& e) {
    // The port, its device, and the system's refusal in its own words.
    EXPECT_TRUE(e.Text().contains(QStringLiteral("COM9"))) << e.Text().toStdString();
    EXPECT_TRUE(e.Text().contains(QStringLiteral("\\\\.\\COM9"))) << e.Text().toStdString();
    EXPECT_TRUE(e.Text().contains(QStringLiteral("Причина: система отказала в открытии ("))) << e.Text().toStdString();
  }
  EXPECT_FALSE(comm.PortOpen());
}

}  // namespace
}  // namespace modemprep
