// The window on a TCP line: the port box's «TCP» and the edit «Адрес:»,
// Start connecting to the simulated meter as a serial-device server on
// 127.0.0.1, a refused connection, a connection lost in the middle of a job,
// a node with an address, and both settings remembered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSettings>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "cp1251.h"
#include "metersim_process.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

class WindowTcpTest : public ::testing::Test {
 protected:
  WindowTcpTest() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path()); }
  static std::unique_ptr<MeterSimProcess> Server(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--tcp-listen", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<MeterSimProcess>(args);
  }
  static void Press(TForm1& f, const char* name) { Control<QPushButton>(f, name)->click(); }
  static void ChooseTcp(TForm1& f, const std::string& address) {
    auto* ports = Control<QComboBox>(f, "ComboBox1");
    ports->setCurrentIndex(ports->findText(QStringLiteral("TCP")));
    Control<QLineEdit>(f, "EditAddress")->setText(QString::fromStdString(address));
  }
  static std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  QTemporaryDir config;
  TalvikHome home;
};

TEST_F(WindowTcpTest, TheTcpItemFollowsTheComPortsAndTheAddressEditLiesBesideTheReportsButton) {
  TForm1 f;
  f.show();
  auto* ports = Control<QComboBox>(f, "ComboBox1");
  EXPECT_EQ(ports->itemText(ports->count() - 1), QStringLiteral("TCP"));
  EXPECT_EQ(ports->currentIndex(), 0);  // port 1 stays the default
  auto* edit = Control<QLineEdit>(f, "EditAddress");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->accessibleName(), QStringLiteral("Адрес:"));
  const QRect place = edit->geometry();
  const QRect reports = Control<QWidget>(f, "ButtonReports")->geometry();
  EXPECT_FALSE(place.intersects(Control<QWidget>(f, "GroupBox16")->geometry()));
  EXPECT_FALSE(place.intersects(reports));
  EXPECT_LT(std::abs(place.center().y() - reports.center().y()), 4);  // the same row
  EXPECT_TRUE(QRect(QPoint(0, 0), f.size()).contains(place));
}

TEST_F(WindowTcpTest, StartConnectsAndIdentifiesAsOnACableAndStopCloses) {
  auto meter = Server();
  TForm1 f;
  ChooseTcp(f, meter->TcpAddress());
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    Press(f, "Button13");
    EXPECT_EQ(f.State().link.session.failureFlag, 0);
    EXPECT_TRUE(f.State().files.IsOpen());
    EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры записаны"));
    if (cycle == 0) {
      Press(f, "Button12");  // the monthly archive over the same connection
      EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));
    }
    EXPECT_EQ(f.State().link.counters.timeouts, 0);
    Press(f, "Button14");
    EXPECT_FALSE(f.State().files.IsOpen());
    // Stop closed the connection: a job now fails at once, as on a closed port.
    QElapsedTimer took;
    took.start();
    Press(f, "Button5");
    EXPECT_EQ(f.State().link.session.failureFlag, 1);
    EXPECT_LT(took.elapsed(), 2000);
  }
}

TEST_F(WindowTcpTest, WithTheGsmBoxStartOnlyConnectsAndSaysWhere) {
  auto meter = Server();
  TForm1 f;
  ChooseTcp(f, meter->TcpAddress());
  Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
  Press(f, "Button13");
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Соединено с %1").arg(QString::fromStdString(meter->TcpAddress())));
  EXPECT_FALSE(f.State().files.IsOpen());
  Press(f, "Button5");
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
}

TEST_F(WindowTcpTest, ARefusedConnectionIsToldAndEndsTheStartWithNoIdentification) {
  const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);  // bound, never listening
  socklen_t len = sizeof a;
  getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  TForm1 f;
  ChooseTcp(f, address);
  MessageBoxCatcher boxes;
  QElapsedTimer took;
  took.start();
  Press(f, "Button13");
  close(bound);
  EXPECT_LT(took.elapsed(), 5000);
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith(
      QStringLiteral("Не удалось соединиться с %1: соединение отвергнуто.").arg(QString::fromStdString(address))))
      << boxes.texts[0].toStdString();
  // No identification over a line that is not there: nothing sent, nothing counted.
  EXPECT_EQ(f.State().link.counters.requests, 0u);
  EXPECT_EQ(f.State().link.counters.timeouts, 0u);
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Нет соединения с %1").arg(QString::fromStdString(address)));
  EXPECT_EQ(Text(f, "StatusBar1Panel4"), Text(f, "Label52"));
  EXPECT_TRUE(Control<QPushButton>(f, "Button13")->isEnabled());  // Start can be pressed again
  EXPECT_FALSE(Control<QPushButton>(f, "Button14")->isEnabled());
}

TEST_F(WindowTcpTest, TheStatusSaysWhereItConnectsAndStopEndsAConnectThatHangs) {
  // A backlog of none, filled: the kernel answers no further connect.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  TForm1 f;
  ChooseTcp(f, address);
  MessageBoxCatcher boxes;
  QString whileWaiting, panelWhileWaiting;
  QTimer::singleShot(300, [&] {
    whileWaiting = Text(f, "Label52");
    panelWhileWaiting = Text(f, "StatusBar1Panel4");
    Press(f, "Button14");
  });
  QElapsedTimer took;
  took.start();
  Press(f, "Button13");
  EXPECT_LT(took.elapsed(), 3000);  // not the 10 s of the connect time-out
  for (int fd : fillers) close(fd);
  close(listener);
  EXPECT_EQ(whileWaiting, QStringLiteral("Соединение с %1…").arg(QString::fromStdString(address)));
  EXPECT_EQ(panelWhileWaiting, whileWaiting);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Остановлено"));
  EXPECT_EQ(f.State().link.counters.requests, 0);  // no identification after the Stop
  EXPECT_TRUE(Control<QPushButton>(f, "Button13")->isEnabled());
}

TEST_F(WindowTcpTest, ABadAddressIsOneMessageAndNoConnect) {
  TForm1 f;
  ChooseTcp(f, "2001:db8::7:4001");
  MessageBoxCatcher boxes;
  Press(f, "Button13");
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("[2001:db8::7]:4001"))) << boxes.texts[0].toStdString();
}

TEST_F(WindowTcpTest, AConnectionLostInAJobEndsItAtOnceCountedWithAMessageAndStartConnectsAgain) {
  // Identification 8 exchanges, then the server closes the connection at the
  // 60th request: the hourly job's 52nd exchange, hour 2's real read of T1.
  auto meter = Server({"--drop-connection-after", "59"});
  TForm1 f;
  ChooseTcp(f, meter->TcpAddress());
  MessageBoxCatcher boxes;
  Press(f, "Button13");
  ASSERT_EQ(f.State().link.session.failureFlag, 0);
  QElapsedTimer took;
  took.start();
  Press(f, "Button9");
  EXPECT_LT(took.elapsed(), 10000);  // never a hang on the lost line
  // Failed exchanges: hour 2 from T1 on (12), hours 3-23 (21 x 21), the day
  // record (20) and the integrators (9): 482. Printed values they leave:
  // 8 cells, B1, B2, Tc and the word of hour 2 (12), 18 for each later hour
  // (378), the day row's 17 and Toc, Tнc1, Tнc2 (20), 9 integrators: 419.
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны, сбоев: 482"));
  EXPECT_EQ(f.State().link.counters.timeouts, 482);
  // The exchanges after the loss send no frame: not thousands of attempts.
  EXPECT_LT(f.State().link.counters.requests, 8 + 533 + 20);
  const std::string hourly = Bytes(f.State().files.PathOf(ReportFile::Hourly));
  EXPECT_TRUE(hourly.ends_with(
      Cp1251("ВНИМАНИЕ: не считано 419 значений (сбой связи), в отчете на их месте недостоверные данные\r\n")));
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
  EXPECT_TRUE(boxes.texts.front().startsWith(
      QStringLiteral("Связь с %1 потеряна: соединение закрыто.").arg(QString::fromStdString(meter->TcpAddress()))))
      << boxes.texts.front().toStdString();
  f.Timer1Timer();
  EXPECT_EQ(Text(f, "StatusBar1Panel1"), QStringLiteral("Сбой связи !"));
  EXPECT_TRUE(f.isEnabled());

  // Stop, then Start: a new connection, the meter identified again, no
  // second message.
  Press(f, "Button14");
  Press(f, "Button13");
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры записаны"));
  EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(WindowTcpTest, ANodeWithAnAddressChoosesTcpAndANodeWithAPhoneFillsThePhone) {
  std::ofstream(home.Root() / "gsm_csd.ini", std::ios::binary)
      << "[baza]\r\nkol_uzlov=2\r\ntel_1=ATD+79001112233\r\nname_u1=Phone\r\nip_2=192.0.2.15:4001\r\nname_u2=Net\r\n";
  TForm1 f;
  auto* nodes = Control<QComboBox>(f, "ComboBox3");
  nodes->setCurrentIndex(0);
  EXPECT_EQ(Text(f, "Edit1"), QStringLiteral("ATD+79001112233"));
  EXPECT_NE(Text(f, "ComboBox1"), QStringLiteral("TCP"));
  EXPECT_EQ(Text(f, "EditAddress"), QString());
  nodes->setCurrentIndex(1);
  EXPECT_EQ(Text(f, "ComboBox1"), QStringLiteral("TCP"));
  EXPECT_EQ(Text(f, "EditAddress"), QStringLiteral("192.0.2.15:4001"));
  EXPECT_EQ(Text(f, "Edit1"), QString());  // node 2 has no phone, as before
}

TEST_F(WindowTcpTest, TcpAndItsAddressAreRememberedWithTheLineSettings) {
  TForm1::Options remember;
  remember.rememberLineSettings = true;
  {
    TForm1 f(remember);
    ChooseTcp(f, "[2001:db8::7]:4001");
    f.close();
  }
  {
    TForm1 f(remember);
    EXPECT_EQ(Text(f, "ComboBox1"), QStringLiteral("TCP"));
    EXPECT_EQ(Text(f, "EditAddress"), QStringLiteral("[2001:db8::7]:4001"));
    f.close();
  }
  TForm1 plain;
  EXPECT_NE(Text(plain, "ComboBox1"), QStringLiteral("TCP"));
  EXPECT_EQ(Text(plain, "EditAddress"), QString());
}

}  // namespace
}  // namespace talvik::testing
