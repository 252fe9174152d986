// The window's GSM group through its own Qt serial layer against the
// simulated modem with the meter behind it, on a pseudo-terminal linked as
// port 1: a whole call, a call that never comes up, Stop during the connect
// wait, and the real 35-second wait.
#include <QElapsedTimer>

#include <fstream>
#include <sstream>

#include "cp1251.h"
#include "metersim_process.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

constexpr int kConnectDelayMs = 300;
constexpr int kGuardMs = 200;
constexpr int kShortConnectWaitMs = 1500;
constexpr int kShortHangUpWaitMs = 1000;
const TForm1::Options kShortWaits{nullptr, kShortConnectWaitMs, kShortHangUpWaitMs};
// The second node's dial line: "ATD" and a 12-character number, 15 in all.
constexpr const char* kSecondDialLine = "ATD+79001234567";

const QString kDialling = QStringLiteral("Соединение ~30c");
const QString kReading = QStringLiteral("Считывание параметров");
const QString kHangingUp = QStringLiteral("Разрыв  ~5c ");
const QString kHungUp = QStringLiteral("Завершено");
const QString kLinkFailure = QStringLiteral("Сбой связи !");

class WindowGsmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=2\r\n"
        << "tel_1=ATD+79110000001\r\nname_u1=" << Cp1251("Котельная 1") << "\r\n"
        << "tel_2=" << kSecondDialLine << "\r\nname_u2=" << Cp1251("Школа №2") << "\r\n";
  }

  std::unique_ptr<MeterSimProcess> StartModem(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--link",      (home.Root() / "com1").string(),
                                  "--modem",     "--guard-ms",
                                  std::to_string(kGuardMs), "--transcript",
                                  Transcript().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<MeterSimProcess>(args);
  }
  static std::vector<std::string> ConnectDelay(int ms) { return {"--connect-delay-ms", std::to_string(ms)}; }

  std::filesystem::path Transcript() const { return home.Root() / "modem.log"; }
  std::vector<std::string> TranscriptLines() const {
    std::ifstream in(Transcript());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool TranscriptHas(const std::string& line) const {
    const auto lines = TranscriptLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The modem's command lines (the "AT>" lines), in the order it took them.
  std::vector<std::string> ModemCommands() const {
    std::vector<std::string> commands;
    for (const std::string& line : TranscriptLines())
      if (line.rfind("AT> ", 0) == 0) commands.push_back(line);
    return commands;
  }

  int ReportFileCount() const {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.Root() / "arc")) ++n;
    return n;
  }

  static void Press(TForm1& f, const char* name) { Control<QPushButton>(f, name)->click(); }
  // Start with "gsm" ticked (the port opens, no identification runs), then
  // the second node chosen. Call it under ASSERT_NO_FATAL_FAILURE.
  static void ReadyToDialSecondNode(TForm1& f) {
    Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
    Press(f, "Button13");
    ASSERT_EQ(f.State().link.counters.requests, 0);
    ASSERT_TRUE(Control<QPushButton>(f, "Button7")->isEnabled());
    auto* box = Control<QComboBox>(f, "ComboBox3");
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1), QStringLiteral("Школа №2"));
    box->setCurrentIndex(1);
    ASSERT_EQ(Text(f, "Edit1"), QString::fromLatin1(kSecondDialLine));
  }

  TalvikHome home;
};

TEST_F(WindowGsmTest, WholeCallIdentifiesReadsCurrentValuesAndHangsUp) {
  auto modem = StartModem(ConnectDelay(kConnectDelayMs));
  TForm1 f(kShortWaits);
  ASSERT_NO_FATAL_FAILURE(ReadyToDialSecondNode(f));

  Press(f, "Button7");
  EXPECT_EQ(Text(f, "Label47"), kDialling);
  EXPECT_TRUE(f.Timer2()->isActive());
  EXPECT_FALSE(Control<QPushButton>(f, "Button8")->isEnabled());
  EXPECT_EQ(f.State().link.counters.requests, 0);  // the dial is no exchange

  // The identification runs when the wait ends and writes the report files.
  ASSERT_TRUE(WaitFor([&] { return ReportFileCount() == 4; }, kShortConnectWaitMs + 20000));
  ASSERT_TRUE(WaitFor([&] { return !f.JobRunning(); }, 20000));
  EXPECT_FALSE(f.Timer2()->isActive());
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(f.State().files.IsOpen());
  EXPECT_TRUE(Control<QPushButton>(f, "Button8")->isEnabled());
  EXPECT_EQ(Text(f, "Label47"), kReading);
  EXPECT_TRUE(TranscriptHas("AT< CONNECT 9600"));

  Press(f, "Button4");
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(Text(f, "Label2").startsWith(QStringLiteral("G1,м3/час: "))) << Text(f, "Label2").toStdString();
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры считаны"));

  // Silence on both sides of "+++" lets the modem take it as the escape.
  WaitFor([] { return false; }, kGuardMs + 200);
  const int requestsBefore = f.State().link.counters.requests;
  QElapsedTimer clock;
  clock.start();
  Press(f, "Button8");
  EXPECT_EQ(Text(f, "Label47"), kHangingUp);
  EXPECT_TRUE(f.Timer3()->isActive());
  ASSERT_TRUE(WaitFor([&] { return Text(f, "Label47") == kHungUp; }, kShortHangUpWaitMs + 5000));
  EXPECT_GE(clock.elapsed(), kShortHangUpWaitMs - 50);
  EXPECT_FALSE(f.Timer3()->isActive());
  EXPECT_EQ(f.State().link.counters.requests, requestsBefore);

  ASSERT_TRUE(WaitFor([&] { return TranscriptHas("AT> ATH"); }, 5000));
  const std::vector<std::string> expected{"AT> " + std::string(kSecondDialLine), "AT> +++", "AT> ATH"};
  EXPECT_EQ(ModemCommands(), expected);
  // The modem answered the hang-up: the last line it wrote is its OK.
  WaitFor([&] { return TranscriptLines().back() == "AT< OK"; }, 2000);
  EXPECT_EQ(TranscriptLines().back(), "AT< OK");
}

TEST_F(WindowGsmTest, AnEmptyOrBadPhoneIsRefusedBeforeAnythingIsSent) {
  auto modem = StartModem(ConnectDelay(kConnectDelayMs));
  TForm1 f(kShortWaits);
  Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
  Press(f, "Button13");
  MessageBoxCatcher boxes;
  for (const char* phone : {"", "ATD1\rAT&F", "+79000000000"}) {
    SCOPED_TRACE(phone);
    Control<QLineEdit>(f, "Edit1")->setText(QString::fromLatin1(phone));
    Press(f, "Button7");
    ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_TRUE(boxes.texts.back().startsWith(QStringLiteral("Номер телефона"))) << boxes.texts.back().toStdString();
    EXPECT_FALSE(f.Timer2()->isActive());
    EXPECT_EQ(Text(f, "Label47"), QStringLiteral("Статус:"));
    boxes.texts.clear();
  }
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(ModemCommands().empty());  // the modem heard nothing
}

// The far modem never answers: the dial ends in NO CARRIER, the request
// frames go to a modem in command mode, and the exchanges fail on their own.
TEST_F(WindowGsmTest, LongCallThatNeverConnectsFailsTheExchanges) {
  auto modem = StartModem({"--connect-delay-ms", "100", "--no-carrier"});
  TForm1 f(kShortWaits);
  ASSERT_NO_FATAL_FAILURE(ReadyToDialSecondNode(f));

  // Stop once the first exchange has failed all its attempts: the
  // identification ends there.
  QString panelAtFirstFailure;
  LinkCounters countersAtFirstFailure;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (f.State().link.session.failureFlag != 1 || !panelAtFirstFailure.isEmpty()) return;
    f.Timer1Timer();
    panelAtFirstFailure = Text(f, "StatusBar1Panel1");
    countersAtFirstFailure = f.State().link.counters;
    Press(f, "Button14");
  });
  watch.start();

  QElapsedTimer clock;
  clock.start();
  Press(f, "Button7");
  ASSERT_TRUE(WaitFor([&] { return !panelAtFirstFailure.isEmpty() && !f.JobRunning(); }, 90000));
  watch.stop();

  // One exchange of eleven failed attempts, each ended by the full main wait.
  EXPECT_EQ(countersAtFirstFailure.errors, 11);
  EXPECT_EQ(countersAtFirstFailure.timeouts, 1);
  EXPECT_GE(clock.elapsed(), kShortConnectWaitMs + 11 * 3000);
  EXPECT_EQ(panelAtFirstFailure, kLinkFailure);
  EXPECT_TRUE(TranscriptHas("AT< NO CARRIER"));
  f.Timer1Timer();
  EXPECT_EQ(Text(f, "StatusBar1Panel1"), kLinkFailure);
  EXPECT_EQ(f.State().link.session.failureFlag, 1);
  EXPECT_EQ(ReportFileCount(), 0);
  EXPECT_FALSE(f.State().files.IsOpen());
  EXPECT_EQ(f.State().link.counters.timeouts, 1);  // no exchange after Stop
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Остановлено"));
  // Stop disabled it, and the identification that Stop ended enables it again
  // as every identification does when it ends: the call may still be up.
  EXPECT_TRUE(Control<QPushButton>(f, "Button8")->isEnabled());
}

TEST_F(WindowGsmTest, StopDuringTheConnectWaitStillIdentifiesOnTheClosedPort) {
  auto modem = StartModem(ConnectDelay(kConnectDelayMs));
  TForm1 f(kShortWaits);
  ASSERT_NO_FATAL_FAILURE(ReadyToDialSecondNode(f));

  Press(f, "Button7");
  WaitFor([] { return false; }, kShortConnectWaitMs / 3);
  Press(f, "Button14");
  EXPECT_TRUE(f.Timer2()->isActive());  // Stop leaves the wait running
  EXPECT_FALSE(Control<QPushButton>(f, "Button8")->isEnabled());
  EXPECT_EQ(f.State().link.counters.requests, 0);

  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(WaitFor([&] { return f.State().link.counters.requests > 0 && !f.JobRunning(); }, 15000));
  // Every receive on the closed port returns at once.
  EXPECT_LT(clock.elapsed(), kShortConnectWaitMs + 3000);
  EXPECT_FALSE(f.Timer2()->isActive());
  EXPECT_EQ(f.State().link.session.failureFlag, 1);
  EXPECT_EQ(f.State().link.counters.requests, 8 * 12);  // eight exchanges of eleven failed attempts
  EXPECT_EQ(ReportFileCount(), 0);
  EXPECT_TRUE(Control<QPushButton>(f, "Button8")->isEnabled());
  EXPECT_EQ(Text(f, "Label47"), kReading);
  f.Timer1Timer();
  EXPECT_EQ(Text(f, "StatusBar1Panel1"), kLinkFailure);
}

TEST_F(WindowGsmTest, LongRealConnectWaitStartsTheIdentificationAfter35Seconds) {
  auto modem = StartModem(ConnectDelay(kConnectDelayMs));
  TForm1 f;
  ASSERT_NO_FATAL_FAILURE(ReadyToDialSecondNode(f));

  QElapsedTimer clock;
  qint64 readingAfterMs = -1;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (readingAfterMs < 0 && Text(f, "Label47") == kReading) readingAfterMs = clock.elapsed();
  });
  watch.start();
  clock.start();
  Press(f, "Button7");
  EXPECT_TRUE(f.Timer2()->isActive());
  EXPECT_EQ(f.Timer2()->interval(), 35000);
  EXPECT_EQ(f.Timer3()->interval(), 5000);

  ASSERT_TRUE(WaitFor([&] { return ReportFileCount() == 4 && !f.JobRunning(); }, 60000));
  EXPECT_GE(readingAfterMs, 34500) << readingAfterMs;
  EXPECT_LE(readingAfterMs, 36000) << readingAfterMs;
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(Control<QPushButton>(f, "Button8")->isEnabled());
}

}  // namespace
}  // namespace talvik::testing
