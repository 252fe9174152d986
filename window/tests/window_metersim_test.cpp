// The window through its own Qt serial layer against the simulated meter on
// a pseudo-terminal linked as port 1: identification, clock, current values,
// a silent meter, Stop and close during a long wait.
#include <QDateTime>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>

#include "metersim_process.h"
#include "port_box.h"
#include "port_open_diagnosis.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

// Each test starts the simulator, builds a real window, clicks its buttons by object name and then
// checks the labels, the status panels and the link counters in State(). A click runs its whole
// job before it returns, so checks can follow it directly, while anything meant to happen inside a
// job has to be queued on a timer before the click. The simulator must be up before Start
// (Button13), because Start opens the port. The counters add up over all jobs of one window, so
// later expectations build on earlier ones.
class WindowMeterSimTest : public ::testing::Test {
 protected:
  // Extra options follow the link pair, so a test names only its fault or clock setting. The
  // caller owns the process and must hold the pointer while the window talks to it.
  std::unique_ptr<MeterSimProcess> StartMeter(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--link", (home.Root() / "com1").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<MeterSimProcess>(args);
  }
  static void Press(TForm1& f, const char* name) { Control<QPushButton>(f, name)->click(); }
  // The box must be ticked before the click: Start then opens the port and sends no request. The
  // counters stay at zero, and a test can count the next job's requests exactly.
  static void StartWithoutIdentification(TForm1& f) {
    Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
    Press(f, "Button13");
  }

  TalvikHome home;
};

// The simulator is declared before the window, so it outlives the window and the device callback
// that refers to it.
TEST_F(WindowMeterSimTest, ADevicePickedByItsNameIsOpenedDirectlyWithoutAComLink) {
  MeterSimProcess meter;  // no comN link: only its device
  TForm1 f;
  auto* box = Control<PortBox>(f, "ComboBox1");
  // The list now offers the simulator's terminal alone. Refill has to come after the callback is
  // replaced, or findText would not see the new entry.
  box->devices = [&] { return std::vector<SerialDeviceEntry>{{meter.DevicePath(), {}}}; };
  box->Refill();
  box->setCurrentIndex(box->findText(QString::fromStdString(meter.DevicePath())));
  ASSERT_EQ(box->currentText(), QString::fromStdString(meter.DevicePath()));
  MessageBoxCatcher boxes;
  Press(f, "Button13");
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
  // A device picked by name has no COM number, so the session holds this marker instead. After the
  // switch back to the first entry it must hold 1.
  EXPECT_EQ(f.State().link.session.portNumber, kPortOfChosenDevice);
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(f.State().files.IsOpen());
  // Back to a COM number: the device is no longer used.
  Press(f, "Button14");
  box->setCurrentIndex(0);
  // Nothing is linked as com1 in this test, so an identification would have no meter to answer it.
  Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
  Press(f, "Button13");
  EXPECT_EQ(f.State().link.session.portNumber, 1);
}

TEST_F(WindowMeterSimTest, StartIdentifiesTheMeterAndStopClosesTheFiles) {
  auto meter = StartMeter();
  TForm1 f;
  // The second round shows that Stop leaves the window fit for another Start.
  for (int cycle = 0; cycle < 2; ++cycle) {
    Press(f, "Button13");
    EXPECT_EQ(f.State().link.session.failureFlag, 0) << cycle;
    EXPECT_TRUE(f.State().files.IsOpen()) << cycle;
    EXPECT_TRUE(Text(f, "Edit2").contains(QLatin1Char('D'))) << Text(f, "Edit2").toStdString();
    EXPECT_TRUE(Control<QPushButton>(f, "Button8")->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(f.State().files.PathOf(ReportFile::Parameters)));
    // Calling the tick handler directly refreshes the panels now, without waiting for the timer.
    f.Timer1Timer();
    EXPECT_EQ(Text(f, "StatusBar1Panel4"), Text(f, "Label52"));
    EXPECT_EQ(Text(f, "StatusBar1Panel2"), QStringLiteral("Кол.таймаутов=0"));
    Press(f, "Button14");
    EXPECT_FALSE(f.State().files.IsOpen()) << cycle;
    EXPECT_FALSE(Control<QPushButton>(f, "Button8")->isEnabled());
  }
  // One speed line per Start, and the memo keeps the first when the second cycle begins.
  EXPECT_EQ(MemoLines(f).count(QStringLiteral("speed=8")), 2);
}

TEST_F(WindowMeterSimTest, OnALineThatEchoesEveryByteTheFirstStartReadsRight) {
  auto meter = StartMeter({"--fault", "echo"});
  TForm1 f;
  for (int cycle = 0; cycle < 2; ++cycle) {
    Press(f, "Button13");
    EXPECT_EQ(f.State().link.session.failureFlag, 0) << cycle;
    EXPECT_TRUE(f.State().files.IsOpen()) << cycle;
    EXPECT_TRUE(Text(f, "Edit2").startsWith(QStringLiteral("40123D"))) << Text(f, "Edit2").toStdString();
    EXPECT_TRUE(f.State().link.session.line.Echoes());
    Press(f, "Button14");
  }
}

// A device picked by its name that goes away is told by that name.
TEST_F(WindowMeterSimTest, ADevicePickedByItsNameThatGoesAwayIsToldByItsName) {
  MeterSimProcess meter({"--exit-after", "3"});
  TForm1 f;
  auto* box = Control<PortBox>(f, "ComboBox1");
  box->devices = [&] { return std::vector<SerialDeviceEntry>{{meter.DevicePath(), {}}}; };
  box->Refill();
  box->setCurrentIndex(box->findText(QString::fromStdString(meter.DevicePath())));
  MessageBoxCatcher boxes;
  Press(f, "Button13");
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
  EXPECT_TRUE(boxes.texts.front().startsWith(QStringLiteral("Связь с портом потеряна: устройство отключено? Порт: ") +
                                              QString::fromStdString(meter.DevicePath()) + QStringLiteral(".")))
      << boxes.texts.front().toStdString();
}

TEST_F(WindowMeterSimTest, APortWhoseDeviceGoesAwayEndsTheJobAtOnceWithAMessageAndStartOpensItAgain) {
  auto meter = StartMeter({"--exit-after", "3"});  // gone after the third answer
  TForm1 f;
  MessageBoxCatcher boxes;
  QElapsedTimer clock;
  clock.start();
  Press(f, "Button13");
  EXPECT_LT(clock.elapsed(), 10000);  // the five reads left fail at once
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры не считаны"));
  EXPECT_FALSE(f.State().files.IsOpen());
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
  // The device COM1 was opened on, though its link went with the simulator.
  EXPECT_TRUE(boxes.texts.front().startsWith(QStringLiteral("Связь с портом потеряна: устройство отключено? Порт: COM1 (") +
                                             QString::fromStdString(meter->DevicePath()) +
                                             QStringLiteral(").")))
      << boxes.texts.front().toStdString();
  // The five reads after it, and the third when the device went before its answer was read.
  EXPECT_GE(f.State().link.counters.timeouts, 5);
  EXPECT_LE(f.State().link.counters.timeouts, 6);
  EXPECT_LT(f.State().link.counters.requests, 30);  // not thousands of frames to nowhere
  Press(f, "Button14");

  meter = StartMeter();
  Press(f, "Button13");
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(f.State().files.IsOpen());
  EXPECT_EQ(boxes.texts.size(), 1);
}

// The meter answers 4 reads of the identification, then nothing, the line
// left open: after three reads in a row without a byte (3 x 33 s) the job
// ends at once, the operator is told, and Start tries the line again.
TEST_F(WindowMeterSimTest, LongALineThatFallsSilentEndsTheJobWithAMessage) {
  auto meter = StartMeter({"--silent-after", "4"});
  TForm1 f;
  MessageBoxCatcher boxes;
  Press(f, "Button13");
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры не считаны"));
  EXPECT_FALSE(f.State().files.IsOpen());
  EXPECT_EQ(f.State().link.counters.timeouts, 4);  // three silent reads, then the last one at once
  ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
  EXPECT_EQ(boxes.texts.front(), QStringLiteral("Прибор перестал отвечать (COM1): задание прервано"));
  Press(f, "Button14");

  meter = StartMeter();
  Press(f, "Button13");
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(f.State().files.IsOpen());
  EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(WindowMeterSimTest, ClockReadShowsTheMetersClock) {
  // The setting is year, month, day, hour and minute in two digits each, then the seconds:
  // 2011-04-08 14:05:07.
  auto meter = StartMeter({"--set", "clock 1104081405 7"});
  TForm1 f;
  StartWithoutIdentification(f);
  Press(f, "Button5");
  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_EQ(Text(f, "Label40"), QStringLiteral("Дата:  2011.04.08 "));
  // The simulated clock runs on from 14:05:07.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Время:  14:05:0[789]$")).match(Text(f, "Label41")).hasMatch())
      << Text(f, "Label41").toStdString();
}

TEST_F(WindowMeterSimTest, ClockSetThenReadBackGivesThePcTime) {
  // The clock starts at 2010-01-01, far from the PC's time, so the read-back can match only if the
  // set command worked.
  auto meter = StartMeter({"--set", "clock 1001010000 0"});
  TForm1 f;
  StartWithoutIdentification(f);
  Press(f, "Button6");
  Press(f, "Button5");
  const QDateTime now = QDateTime::currentDateTime();
  // Skips the captions with their two blanks: "Дата:  " is 7 characters and "Время:  " is 8. The
  // date is cut to 10 to drop its trailing blank.
  const QString shown = Text(f, "Label40").mid(7, 10) + QLatin1Char(' ') + Text(f, "Label41").mid(8);
  const QDateTime read = QDateTime::fromString(shown, QStringLiteral("yyyy.MM.dd HH:mm:ss"));
  ASSERT_TRUE(read.isValid()) << shown.toStdString();
  // One second of slack, since the clock may step between the set, the read and the PC time taken
  // last.
  EXPECT_LE(std::abs(read.secsTo(now)), 1) << shown.toStdString();
}

TEST_F(WindowMeterSimTest, CurrentValuesFillTheTabsAndEndWithTheClock) {
  auto meter = StartMeter({"--set", "clock 1203151020 30"});
  TForm1 f;
  Press(f, "Button13");
  Press(f, "Button4");
  EXPECT_TRUE(Text(f, "Label2").startsWith(QStringLiteral("G1,м3/час: "))) << Text(f, "Label2").toStdString();
  EXPECT_TRUE(Text(f, "Label36").startsWith(QStringLiteral("НС1: ")));
  // The clock button was not pressed: the current values job reads the clock itself.
  EXPECT_EQ(Text(f, "Label40"), QStringLiteral("Дата:  2012.03.15 "));
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры считаны"));
  EXPECT_EQ(Control<QProgressBar>(f, "ProgressBar1")->value(), 100);
}

TEST_F(WindowMeterSimTest, StopDuringAWaitClosesThePortAndThePanelsKeepTicking) {
  auto meter = StartMeter({"--fault", "silent"});
  TForm1 f;
  StartWithoutIdentification(f);
  QString panelDuringWait;
  // Both timers are set before the click, which does not return until the clock read is over. The
  // first fires while request 1 is still waiting, the second presses Stop later in the same job.
  QTimer::singleShot(1500, &f, [&] { panelDuringWait = Text(f, "StatusBar1Panel1"); });
  QTimer::singleShot(4000, &f, [&] { Press(f, "Button14"); });
  QElapsedTimer clock;
  clock.start();
  Press(f, "Button5");
  EXPECT_EQ(panelDuringWait, QStringLiteral("№ запроса=1"));  // ticked inside the first wait
  EXPECT_LT(clock.elapsed(), 9000);  // the rest of the attempts fail at once on the closed port
  EXPECT_TRUE(Control<QPushButton>(f, "Button13")->isEnabled());
  EXPECT_FALSE(f.Timer1()->isActive());
  EXPECT_FALSE(f.JobRunning());
}

TEST_F(WindowMeterSimTest, StopDuringTheCurrentValuesSaysStoppedAndEmptiesTheBar) {
  auto meter = StartMeter({"--fault", "silent"});
  TForm1 f;
  StartWithoutIdentification(f);
  QTimer::singleShot(1500, &f, [&] { Press(f, "Button14"); });
  QElapsedTimer clock;
  clock.start();
  Press(f, "Button4");
  EXPECT_LT(clock.elapsed(), 6000);  // ended at the attempt after Stop, not after 58 exchanges
  EXPECT_FALSE(f.JobRunning());
  // A silent meter uses up attempts slowly, so Stop at 1.5 seconds leaves room for very few
  // requests.
  EXPECT_LE(f.State().link.counters.requests, 3);
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Остановлено"));
  EXPECT_EQ(Text(f, "StatusBar1Panel4"), QStringLiteral("Остановлено"));
  EXPECT_EQ(Control<QProgressBar>(f, "ProgressBar1")->value(), 0);
  // The caption is the one without a value: a filled label has a blank and a number after the
  // colon.
  EXPECT_EQ(Text(f, "Label2"), QStringLiteral("G1,м3/час:"));  // no label filled from a stopped job
}

// A port that never opened (its device is missing): the exchanges fail as
// values at once, and the end texts say so instead of claiming success.
TEST_F(WindowMeterSimTest, APortThatIsNotOpenEndsTheJobsWithTheirFailureTexts) {
  // A link to a missing target: the name com1 exists, but opening it fails.
  std::filesystem::create_symlink(home.Root() / "no-such-tty", home.Root() / "com1");
  MessageBoxCatcher boxes;  // whatever Start says about the port
  TForm1 f;
  StartWithoutIdentification(f);
  QElapsedTimer clock;
  clock.start();
  Press(f, "Button2");
  // An identification makes eight exchanges, and each one given up counts as a single timeout,
  // whatever its number of attempts.
  EXPECT_EQ(f.State().link.counters.timeouts, 8);
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры не считаны"));
  EXPECT_FALSE(f.State().files.IsOpen());
  Press(f, "Button4");
  EXPECT_EQ(f.State().link.counters.timeouts, 8 + 58);
  // The text counts this job's own 58 failures, while the timeout counter above also carries the 8
  // from before, 66 in all.
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры считаны, сбоев: 58"));
  EXPECT_LT(clock.elapsed(), 20000);
  f.Timer1Timer();
  EXPECT_EQ(Text(f, "StatusBar1Panel4"), QStringLiteral("Параметры считаны, сбоев: 58"));
}

TEST_F(WindowMeterSimTest, ClosingTheWindowDuringAWaitEndsTheJobQuietly) {
  auto meter = StartMeter({"--fault", "silent"});
  // Held by pointer so that the test can destroy the window itself and then watch what happens
  // afterwards.
  auto f = std::make_unique<TForm1>();
  f->show();
  StartWithoutIdentification(*f);
  MessageBoxCatcher boxes;
  // The close arrives while the job is still inside the click below, so the window must outlive
  // its own closing until that click returns.
  QTimer::singleShot(1000, f.get(), [&] { f->close(); });
  QElapsedTimer clock;
  clock.start();
  Press(*f, "Button4");
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(f->Closing());
  EXPECT_FALSE(f->JobRunning());
  EXPECT_LE(f->State().link.counters.requests, 2);
  f.reset();
  // Runs the event loop once the window is gone, so that a message still queued would show up and
  // be caught.
  WaitFor([] { return false; }, 100);
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(WindowMeterSimTest, LongSilentMeterClockReadCountsItsSixteenAttempts) {
  auto meter = StartMeter({"--fault", "silent"});
  TForm1 f;
  StartWithoutIdentification(f);
  Press(f, "Button5");
  f.Timer1Timer();
  // An exchange that fails adds one more to the request counter than it had attempts: 16 attempts
  // give 17 requests, 16 errors and one timeout.
  EXPECT_EQ(f.State().link.counters.requests, 17);
  EXPECT_EQ(Text(f, "StatusBar1Panel1"), QStringLiteral("Сбой связи !"));
  EXPECT_EQ(Text(f, "StatusBar1Panel2"), QStringLiteral("Кол.таймаутов=1"));
  EXPECT_EQ(Text(f, "StatusBar1Panel3"), QStringLiteral("Кол.ошибок=16"));
  // Nothing came back: the 0x01 fill of the answer buffer decodes as shown.
  EXPECT_EQ(Text(f, "Label40"), QStringLiteral("Дата:  2000.16.84 "));
  EXPECT_EQ(Text(f, "Label41"), QStringLiteral("Время:  30:09:01"));
}

}  // namespace
}  // namespace talvik::testing
