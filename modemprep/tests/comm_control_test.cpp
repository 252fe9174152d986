// The communications control on a real pseudo-terminal.
#include "comm_control.h"

#include <gtest/gtest.h>

#include "pty_line.h"

namespace modemprep {
namespace {

using testing::ProgramRoot;
using testing::PtyLine;
using testing::WaitUntil;

// Exercises the communications control on a pseudo-terminal whose far end the test plays, with a
// temporary program root that maps port numbers to device paths. Members are built in the order
// root, line, control and destroyed in reverse, so the control goes while its line and root still
// exist. A test that needs a line calls OpenOnLine first. It then writes bytes, waits for
// InBufferCount and takes them with Input, or sends through SetOutput and reads the far end.
class CommControlTest : public ::testing::Test {
 protected:
  // The link has to exist before the open, which finds the device through it. ASSERT_TRUE leaves
  // by a bare return, hence the void helper.
  void OpenOnLine() {
    root.LinkPort(1, line.SlavePath());
    comm.SetPortOpen(true);
    ASSERT_TRUE(comm.PortOpen());
  }
  ProgramRoot root;
  PtyLine line;
  CommControl comm;
};

TEST_F(CommControlTest, StartsOnPortOneClosedWithNothingWaiting) {
  EXPECT_EQ(comm.CommPort(), 1);
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(comm.InBufferCount(), 0);
  // On a closed port the count is simply 0, so polling needs no guard, while reading and sending
  // throw.
  EXPECT_THROW(comm.Input(), CommError);
  EXPECT_THROW(comm.SetOutput(QStringLiteral("AT\r")), CommError);
}

TEST_F(CommControlTest, SettingsAcceptTheLineFormsAndRefuseTheRest) {
  // Parity may be in lower case and stop bits may be 1.5; Settings() returns the text as given,
  // not a normalised form.
  for (const char* good : {"9600,N,8,1", "19200,E,7,2", "4800,o,8,1.5", "115200,N,8,1"}) {
    EXPECT_NO_THROW(comm.SetSettings(QString::fromLatin1(good))) << good;
    EXPECT_EQ(comm.Settings(), QString::fromLatin1(good));
  }
  // A known good value goes in first, so the loop can show that a refused text leaves the old
  // settings in force.
  comm.SetSettings(QStringLiteral("9600,N,8,1"));
  for (const char* bad : {"9600,N,8", "abc,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8,3", "", "0,N,8,1"}) {
    EXPECT_THROW(comm.SetSettings(QString::fromLatin1(bad)), CommError) << bad;
    EXPECT_EQ(comm.Settings(), QStringLiteral("9600,N,8,1")) << bad;
  }
  EXPECT_THROW(comm.SetCommPort(0), CommError);
  EXPECT_EQ(comm.CommPort(), 1);
}

TEST_F(CommControlTest, OutputGoesOutAtOnceAsCodePage1251) {
  OpenOnLine();
  comm.SetOutput(QStringLiteral("AT\\Q3 Сом\r"));
  // Six bytes for "AT\Q3 ", one for each of the three Cyrillic letters and one for the carriage
  // return make 10; UTF-8 would need 13.
  EXPECT_EQ(line.Read(10), std::string("AT\\Q3 \xD1\xEE\xEC\r"));
}

TEST_F(CommControlTest, InputTakesEverythingWaitingAsText) {
  OpenOnLine();
  line.Write("\r\nOK\r\n\xC0\xE1");
  EXPECT_TRUE(WaitUntil([&] { return comm.InBufferCount() == 8; }));
  EXPECT_EQ(comm.Input().toString(), QStringLiteral("\r\nOK\r\nАб"));
  EXPECT_EQ(comm.InBufferCount(), 0);
  // Reading an open port with nothing waiting gives an empty string, not an error.
  EXPECT_EQ(comm.Input().toString(), QString());
}

TEST_F(CommControlTest, CountSeesBytesWithoutTheEventLoop) {
  OpenOnLine();
  line.Write("0\r");
  int count = 0;
  // 300 rounds of 10 ms bound the wait to about three seconds. usleep runs no Qt events, so
  // InBufferCount itself has to fetch the bytes.
  for (int i = 0; i < 300 && count < 2; ++i) {  // no event loop here, only the count itself
    usleep(10000);
    count = comm.InBufferCount();
  }
  EXPECT_EQ(count, 2);
}

TEST_F(CommControlTest, NullBytesPassUnlessDiscarded) {
  OpenOnLine();
  // The explicit length 3 keeps the null; a plain literal would end at "A".
  line.Write(std::string("A\0B", 3));
  EXPECT_TRUE(WaitUntil([&] { return comm.InBufferCount() == 3; }));
  EXPECT_EQ(comm.Input().toString(), QString::fromUtf16(u"A\u0000B", 3));
  comm.SetNullDiscard(true);
  line.Write(std::string("A\0B", 3));
  EXPECT_TRUE(WaitUntil([&] { return comm.InBufferCount() == 2; }));
  EXPECT_EQ(comm.Input().toString(), QStringLiteral("AB"));
}

TEST_F(CommControlTest, InputLenAndBufferSizeLimitWhatOneReadTakes) {
  OpenOnLine();
  comm.SetInBufferSize(4);
  line.Write("0123456789");
  EXPECT_TRUE(WaitUntil([&] { return comm.InBufferCount() == 4; }));
  QTest::qWait(50);
  EXPECT_EQ(comm.InBufferCount(), 4);
  // Of the buffered "0123", three characters are taken and "3" stays. Length 0 then means the
  // whole buffer, refilled to "3456", which leaves "789" for the last read.
  comm.SetInputLen(3);
  EXPECT_EQ(comm.Input().toString(), QStringLiteral("012"));
  comm.SetInputLen(0);
  EXPECT_EQ(comm.Input().toString(), QStringLiteral("3456"));  // the buffer refills from the line
  EXPECT_EQ(comm.Input().toString(), QStringLiteral("789"));
}

TEST_F(CommControlTest, OpeningAnOpenPortKeepsItAndANewNumberMovesIt) {
  PtyLine other;
  root.LinkPort(2, other.SlavePath());
  OpenOnLine();
  comm.SetPortOpen(true);
  comm.SetOutput(QStringLiteral("A"));
  EXPECT_EQ(line.Read(1), "A");
  comm.SetCommPort(2);
  comm.SetPortOpen(true);
  comm.SetOutput(QStringLiteral("B"));
  EXPECT_EQ(other.Read(1), "B");
  // ReadAll listens for its full 150 ms window, so a late stray "B" on the old line would still be
  // seen.
  EXPECT_EQ(line.ReadAll(), "");
}

TEST_F(CommControlTest, RtsOnAPseudoTerminalIsKeptWithoutError) {
  OpenOnLine();
  EXPECT_NO_THROW(comm.SetRTSEnable(true));
  EXPECT_TRUE(comm.RTSEnable());
  comm.SetOutput(QStringLiteral("X"));
  EXPECT_EQ(line.Read(1), "X");
}

TEST_F(CommControlTest, APortInUseIsRefusedNamingTheProcessThatHoldsIt) {
  OpenOnLine();
  // The second control starts on port 1 too, so it resolves the same link to the same device.
  CommControl second;
  try {
    second.SetPortOpen(true);
    FAIL() << "a second open of the same line succeeded";
  } catch (const CommError& error) {
    // The first control's lock file names this very process.
    const QString text = error.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось открыть порт COM1.\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(line.SlavePath())));
    EXPECT_TRUE(text.contains(QStringLiteral("порт занят другой программой"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Порт держит процесс %1 (").arg(getpid()))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Permission error")));
  }
  EXPECT_FALSE(second.PortOpen());
}

TEST_F(CommControlTest, AMissingDeviceIsRefused) {
  // A symbolic link may point at a path that does not exist, so the port number resolves and the
  // failure comes from the device.
  root.LinkPort(5, "/nonexistent/ttyX");
  comm.SetCommPort(5);
  try {
    comm.SetPortOpen(true);
    FAIL() << "opened a missing device";
  } catch (const CommError& error) {
    const QString text = error.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось открыть порт COM5.\nУстройство: /nonexistent/ttyX (ссылка ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("устройство не найдено"))) << text.toStdString();
  }
  EXPECT_FALSE(comm.PortOpen());
  EXPECT_EQ(comm.InBufferCount(), 0);
}

}  // namespace
}  // namespace modemprep
