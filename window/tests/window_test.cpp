// The window on the offscreen platform over the scripted line: layout,
// start-up, Start and Stop, diagnostics, the error box, one job at a time,
// closing mid-job, and the GSM controls.
#include <QDateEdit>
#include <QGroupBox>
#include <QProgressBar>
#include <QAbstractItemView>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "exchange.h"
#include "fake_meter_line.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

// Runs a real TForm1 with its serial port replaced by a scripted line that records opened and
// closed ports and sent frames, and that answers through its responder or stays silent. A test
// makes the window with MakeForm, presses controls found by name, then compares the texts shown,
// the window's State() and the line's records. Anything the window reads while it is created, such
// as the node file, has to be in the home directory before MakeForm. Tests that make several
// windows share one line, so its records are cleared before the step they measure.
class WindowTest : public ::testing::Test {
 protected:
  // The window gets a pointer to the fixture's line, which outlives it because the tests hold the
  // window in a local variable. The two waits, in milliseconds, are those of Timer2 after dialling
  // and Timer3 after hanging up; tests that let them run out pass short ones.
  std::unique_ptr<TForm1> MakeForm(int connectWaitMs = 35000, int hangUpWaitMs = 5000) {
    TForm1::Options o;
    o.serial = &line;
    o.connectWaitMs = connectWaitMs;
    o.hangUpWaitMs = hangUpWaitMs;
    return std::make_unique<TForm1>(o);
  }
  // The text is put in as if typed, so a test can enter values that are not in the box's list,
  // such as "257" or "abc".
  static void SetBox(TForm1& f, const char* name, const QString& text) {
    Control<QComboBox>(f, name)->setEditText(text);
  }
  // Turns a recorded frame into a string, so that modem commands can be compared as text with
  // their carriage return included.
  static std::string Bytes(const SentRequest& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

  TalvikHome home;
  FakeMeterLine line;
};

TEST_F(WindowTest, StartUpShowsTheDesignTextsAndTheStoppedState) {
  auto f = MakeForm();
  EXPECT_EQ(f->windowTitle(), QStringLiteral("ТАЛВИК АРХИВ V2.1 2011.04.08"));
  EXPECT_EQ(f->size(), QSize(663, 545 + 32));  // a row below the frame for "Отчеты…"
  EXPECT_FALSE(f->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f->windowFlags() & Qt::WindowMinimizeButtonHint);

  struct Caption {
    const char* name;
    const char* text;
  };
  const Caption captions[] = {
      {"Button13", "Старт"}, {"Button14", "Стоп"}, {"CheckBox2", "gsm"},
      {"ComboBox10", "115200,N,8,1"}, {"ComboBox11", "0"},
      {"Button4", "Считать значения"}, {"Button9", "Часовые"}, {"Button11", "Суточные"},
      {"Button12", "Месячные"}, {"Button15", "Записать параметры прибора в файл"},
      {"Button6", "Время ПК в прибор"}, {"Button2", "Счит парам"}, {"Button5", "Button5"},
      {"Button3", "view_read"}, {"Button10", "Button10"}, {"Button1", "Пусто"},
      {"Button7", "Соединится"}, {"Button8", "Разорвать связь"}, {"Label46", "Узел учета :"},
      {"ComboBox3", "Узел учета"}, {"Edit1", "+79000000000"}, {"Label47", "Статус:"},
      {"Label52", "_"}, {"Label40", "Дата: 2007-12-31"}, {"Label41", "Время:  12:34:56"},
      {"Label2", "G1,м3/час:"}, {"Label9", "T4,гр.C:"}, {"Label13", "P4,Мпа:"}, {"Label14", "П1,кг/м3:"},
      {"Label21", "Э4,кДж/кг:"}, {"Label22", "m1,т/час:"}, {"Label29", "M4,т:"}, {"Label30", "W1,Гдж/час:"},
      {"Label32", "В1,час:"}, {"Label35", "В2,час:"}, {"Label39", "НС4:"}, {"Label42", "Tс,ч:"},
      {"StatusBar1Panel1", "Статус1"}, {"StatusBar1Panel2", "Статус2"}, {"StatusBar1Panel3", "Статус3"},
      {"StatusBar1Panel4", "Статус4"},
  };
  // The assertion on w comes after Text has already looked the control up; it guards the
  // accessible name check below and ends the test with the control's name.
  for (const Caption& c : captions) {
    EXPECT_EQ(Text(*f, c.name), QString::fromUtf8(c.text)) << c.name;
    const QWidget* w = f->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    // A combo box is left out because its text is a value the operator changes, whereas the text
    // of the other controls also has to be their accessible name.
    if (!qobject_cast<const QComboBox*>(w)) {
      EXPECT_EQ(w->accessibleName(), QString::fromUtf8(c.text)) << c.name;
    }
  }

  // At least the design widths, wide enough for their texts, the last one
  // reaching the window's right edge.
  const int panelWidths[] = {90, 110, 90, 50};
  // Three samples for four panels: the last panel has no text of its own to fit, and the i < 3
  // test below also keeps the index inside this array.
  const char* widest[] = {"№ запроса=9999999", "Кол.таймаутов=99999", "Кол.ошибок=999999"};
  for (int i = 0; i < 4; ++i) {
    const QLabel* panel = f->findChild<QLabel*>(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
    EXPECT_GE(panel->width(), panelWidths[i]) << i;
    // QRect::right() is x + width - 1, so a last panel that reaches the edge of a window 663 wide
    // has its right at 662.
    if (i < 3) EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(QString::fromUtf8(widest[i]))) << i;
    else EXPECT_EQ(panel->geometry().right(), f->width() - 1);
  }

  const char* groups[][2] = {{"GroupBox15", "Параметры связи"}, {"GroupBox17", "Текущие значения"},
                             {"GroupBox14", "Архивы теплосчетчика : "}, {"GroupBox13", "GSM связь (CSD):"}};
  for (const auto& g : groups) EXPECT_EQ(Control<QGroupBox>(*f, g[0])->title(), QString::fromUtf8(g[1]));
  EXPECT_EQ(Control<QGroupBox>(*f, "GroupBox16")->geometry(), QRect(8, 4, 649, 509));
  EXPECT_EQ(Control<QGroupBox>(*f, "GroupBox15")->geometry(), QRect(8, 8, 345, 153));
  EXPECT_EQ(Control<QGroupBox>(*f, "GroupBox17")->geometry(), QRect(8, 176, 345, 289));
  EXPECT_EQ(Control<QGroupBox>(*f, "GroupBox14")->geometry(), QRect(368, 16, 265, 241));
  EXPECT_EQ(Control<QGroupBox>(*f, "GroupBox13")->geometry(), QRect(369, 262, 264, 203));
  EXPECT_EQ(Control<QWidget>(*f, "DateTimePicker1")->geometry(), QRect(400, 88, 161, 24));
  EXPECT_EQ(Control<QWidget>(*f, "ProgressBar1")->geometry(), QRect(8, 120, 329, 17));
  // The window is 663 wide, so a control at x = 712 or more exists and can be clicked by a test
  // but lies beyond the right edge.
  for (const char* offScreen : {"Button5", "Button3", "Memo1", "Label1", "Button1", "CheckBox1", "Memo2"})
    EXPECT_GE(Control<QWidget>(*f, offScreen)->x(), 712) << offScreen;
  // The window has not been shown, so isVisible() would be false for all its controls.
  // isVisibleTo() asks whether the control would appear once the window does, which tells the
  // hidden ones apart.
  for (const char* hidden : {"Button2", "Edit3", "Label49", "Label50", "Label51", "Label52"})
    EXPECT_FALSE(Control<QWidget>(*f, hidden)->isVisibleTo(f.get())) << hidden;

  auto* pages = Control<QTabWidget>(*f, "PageControl2");
  const char* tabs[] = {"Gn", "Tn", "Pn", "PLn", "En", "Mn", "MCn", "HCn", "W1", "W2", "Tc", "D"};
  ASSERT_EQ(pages->count(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pages->tabText(i), QString::fromLatin1(tabs[i]));
  // Index 11 is the last of the twelve pages, "D"; the date label must lie on it, so the date is
  // in view from the start.
  EXPECT_EQ(pages->currentIndex(), 11);
  EXPECT_TRUE(Control<QLabel>(*f, "Label40")->isVisibleTo(pages->currentWidget()));

  EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button14")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button7")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button8")->isEnabled());
  EXPECT_FALSE(f->Timer1()->isActive());
  EXPECT_FALSE(f->Timer2()->isActive());
  EXPECT_FALSE(f->Timer3()->isActive());
  EXPECT_EQ(MemoLines(*f), QStringList{QStringLiteral("Memo1")});

  // Port 1 at 9600 before anything is chosen; the port number stays 0.
  ASSERT_EQ(line.opened.size(), 1u);
  EXPECT_EQ(line.opened[0], 1);
  EXPECT_EQ(line.openedBaud[0], 9600u);
  EXPECT_EQ(f->State().link.session.portNumber, 0);
  EXPECT_FALSE(f->State().files.IsOpen());
}

TEST_F(WindowTest, DebugViewRightAfterStartUp) {
  auto f = MakeForm();
  Control<QPushButton>(*f, "Button3")->click();
  QStringList expected{QStringLiteral("Memo1")};
  // The expected list is compared whole: the view adds its rows below what the memo already holds,
  // and before any exchange it must not show the echo, rej and line rows of the next test.
  for (int i = 0; i < 12; ++i) expected << QStringLiteral("0");
  expected << QStringLiteral("l=11") << QStringLiteral("r=200") << QStringLiteral("f=0.0000") << QStringLiteral("ret=0")
           << QStringLiteral("kc__=0");
  EXPECT_EQ(MemoLines(*f), expected);
}

// After Start, a meter that echoes address, code and index: the
// identification's eight reads teach the address and the index (one code
// only so far), and the view says so below its usual lines.
TEST_F(WindowTest, DebugViewShowsWhatTheLinkLearnedOfTheEcho) {
  auto f = MakeForm();
  line.responder = [](const std::vector<std::uint8_t>& r) {
    // Bytes 1, 2 and 3 of a request are the address, the code and the index, given back unchanged.
    // The value is a 32-bit float: exponent 130 - 127 = 3 and mantissa 1.25 make 1.25 x 8 = 10.
    return std::optional(FakeMeterLine::Answer(r[1], r[2], r[3], 0, 0x41200000u));  // 10.0
  };
  Control<QPushButton>(*f, "Button13")->click();
  // An answered read counts one request, so the eight reads give 8; on a silent line the same
  // identification counts 96.
  ASSERT_EQ(f->State().link.counters.requests, 8);
  Control<QPushButton>(*f, "Button3")->click();
  const QStringList lines = MemoLines(*f);
  ASSERT_GE(lines.size(), 3);
  // The numbers after "echo=" match the frame positions of the address and the index. Position 2,
  // the code, is absent because the identification has used a single code, which gives nothing to
  // tell an echo from a constant.
  EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("echo=1,3"), QStringLiteral("rej=0"),
                                                      QStringLiteral("line=0 skipped=0 taken=0")}));
  EXPECT_EQ(lines[lines.size() - 4], QStringLiteral("kc__=") + QString::number(f->State().link.session.lastSum));
}

TEST_F(WindowTest, StartWithTheDefaultsOpensAt115200AndIdentifiesAtOnce) {
  auto f = MakeForm();
  // Creating the window has already opened port 1 at 9600; without clearing these records the
  // single open expected below would be the second one.
  line.opened.clear();
  line.openedBaud.clear();
  // Counters that are not zero show that Start resets them: had it not, the request count below
  // would be 5 + 96 = 101.
  f->State().link.counters = {5, 6, 7};
  Control<QPushButton>(*f, "Button13")->click();

  // These closes are not cleared beforehand, so the list covers the window's whole life: creation
  // closes nothing and Start closes port 1 three times.
  EXPECT_EQ(line.closed, (std::vector<std::uint8_t>{1, 1, 1}));
  ASSERT_EQ(line.opened.size(), 1u);
  EXPECT_EQ(line.opened[0], 1);
  EXPECT_EQ(line.openedBaud[0], 115200u);
  EXPECT_EQ(MemoLines(*f).value(1), QStringLiteral("speed=8"));

  // No meter answers: eight parameter reads, each failing after 11 attempts.
  EXPECT_EQ(f->State().link.counters.requests, 96);
  // The status texts are refreshed by this timer's slot. Calling it directly gives the refreshed
  // texts at once, with no wait for a tick. A failed read adds 12 to the requests, one more than
  // its 11 attempts, 11 to the errors and 1 to the time-outs: eight reads make 96, 88 and 8.
  f->Timer1Timer();
  EXPECT_EQ(Text(*f, "StatusBar1Panel1"), QStringLiteral("Сбой связи !"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel2"), QStringLiteral("Кол.таймаутов=8"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel3"), QStringLiteral("Кол.ошибок=88"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel4"), Text(*f, "Label52"));

  EXPECT_FALSE(Control<QPushButton>(*f, "Button13")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*f, "Button14")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*f, "Button7")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*f, "Button8")->isEnabled());  // every identification enables it
  EXPECT_TRUE(f->Timer1()->isActive());
}

TEST_F(WindowTest, CountersWithoutTheFailureFlagShowTheRequestNumber) {
  auto f = MakeForm();
  // The errors and time-outs are set but the session's failure flag is not, and the flag decides:
  // the first panel shows the request number instead of the failure text.
  f->State().link.counters = {17, 1, 16};
  f->Timer1Timer();
  EXPECT_EQ(Text(*f, "Label49"), QStringLiteral("№ запроса=17"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel1"), QStringLiteral("№ запроса=17"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel2"), QStringLiteral("Кол.таймаутов=1"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel3"), QStringLiteral("Кол.ошибок=16"));
  EXPECT_EQ(Text(*f, "StatusBar1Panel4"), QStringLiteral("_"));
}

TEST_F(WindowTest, StartWithGsmTickedOpensAndDoesNothingMore) {
  auto f = MakeForm();
  Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
  Control<QPushButton>(*f, "Button13")->click();
  EXPECT_EQ(line.openedBaud.back(), 115200u);
  // With "gsm" ticked the identification has to wait for a call, so no frame may go out. Button8
  // stays disabled for the same reason: it is the identification that enables it.
  EXPECT_TRUE(line.sent.empty());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button8")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*f, "Button7")->isEnabled());

  Control<QPushButton>(*f, "Button14")->click();
  EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button14")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button7")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(*f, "Button8")->isEnabled());
  EXPECT_FALSE(f->Timer1()->isActive());
  EXPECT_EQ(line.closed.back(), 1);
}

TEST_F(WindowTest, TwoStartStopCyclesEndInTheStoppedState) {
  auto f = MakeForm();
  for (int cycle = 0; cycle < 2; ++cycle) {
    Control<QPushButton>(*f, "Button13")->click();
    Control<QPushButton>(*f, "Button14")->click();
    EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled()) << cycle;
    EXPECT_FALSE(Control<QPushButton>(*f, "Button8")->isEnabled()) << cycle;
    // Start opens the report files when it identifies a meter and Stop has to leave them closed,
    // whatever the identification came to.
    EXPECT_FALSE(f->State().files.IsOpen());
  }
  // The memo is not emptied between cycles, so two Starts leave two speed lines.
  EXPECT_EQ(MemoLines(*f).count(QStringLiteral("speed=8")), 2);
  EXPECT_EQ(line.opened.size(), 3u);  // start-up, and one per Start
}

TEST_F(WindowTest, AddressAndPortKeepTheirLowEightBits) {
  struct Case {
    const char* address;
    const char* port;
    int deviceAddress;
    int portNumber;
  };
  // The low byte is what counts: 256 is 0x100 and gives 0, -1 ends in 0xFF and gives 255, 257 is
  // 0x101 and gives 1. Leading spaces and a plus sign are accepted.
  const Case cases[] = {{"256", "1", 0, 1}, {"-1", "3", 255, 3}, {"7", "257", 7, 1}, {"  12", "+2", 12, 2}};
  for (const Case& c : cases) {
    auto f = MakeForm();
    // Ticking "gsm" makes Start stop after opening the port, so the cases run without an
    // identification and its repeated attempts on a silent line.
    Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
    SetBox(*f, "ComboBox11", QString::fromLatin1(c.address));
    SetBox(*f, "ComboBox1", QString::fromLatin1(c.port));
    line.opened.clear();
    Control<QPushButton>(*f, "Button13")->click();
    EXPECT_EQ(f->State().link.session.deviceAddress, c.deviceAddress) << c.address;
    EXPECT_EQ(f->State().link.session.portNumber, c.portNumber) << c.port;
    ASSERT_EQ(line.opened.size(), 1u);
    // The port opened is the reduced number, not the typed one: "257" opens port 1.
    EXPECT_EQ(line.opened[0], c.portNumber);
  }
}

TEST_F(WindowTest, ATypedSpeedClosesThePortAndOpensNothing) {
  auto f = MakeForm();
  Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
  SetBox(*f, "ComboBox10", QStringLiteral("9600"));
  line.opened.clear();
  line.closed.clear();
  Control<QPushButton>(*f, "Button13")->click();
  EXPECT_EQ(line.closed.size(), 3u);
  EXPECT_TRUE(line.opened.empty());
  // The default speed gives "speed=8". Text typed into the box counts as no choice and gives -1,
  // even when it reads as a usable rate; the closes still happen, but no open follows them.
  EXPECT_EQ(MemoLines(*f).value(1), QStringLiteral("speed=-1"));
}

TEST_F(WindowTest, ABadNumberShowsOneMessageBoxAfterTheFirstSteps) {
  struct Case {
    const char* box;
    const char* text;
  };
  const Case cases[] = {{"ComboBox1", "abc"}, {"ComboBox1", ""}, {"ComboBox11", "1.5"}, {"ComboBox11", "abc"}};
  for (const Case& c : cases) {
    auto f = MakeForm();
    // The values differ from zero so that the checks below can tell a reset from counters that
    // were left alone.
    f->State().link.counters = {5, 6, 7};
    SetBox(*f, c.box, QString::fromLatin1(c.text));
    line.opened.clear();
    line.closed.clear();
    MessageBoxCatcher boxes;
    Control<QPushButton>(*f, "Button13")->click();

    ASSERT_EQ(boxes.texts.size(), 1) << c.text;
    EXPECT_EQ(boxes.icons[0], QMessageBox::Critical);
    // Every string contains the empty one, so for the empty box this check would prove nothing and
    // is left out.
    if (*c.text != '\0') {
      EXPECT_TRUE(boxes.texts[0].contains(QString::fromLatin1(c.text))) << boxes.texts[0].toStdString();
    }
    // Start works in a fixed order that these checks pin down: it resets the counters, starts
    // Timer1 and swaps the buttons, and then reads the numbers. A bad number ends it there, before
    // the port is closed or opened, so Stop is the way back.
    EXPECT_EQ(f->State().link.counters.requests, 0);
    EXPECT_EQ(f->State().link.counters.timeouts, 0);
    EXPECT_EQ(f->State().link.counters.errors, 0);
    EXPECT_TRUE(f->Timer1()->isActive());
    EXPECT_FALSE(Control<QPushButton>(*f, "Button13")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(*f, "Button14")->isEnabled());
    EXPECT_TRUE(line.closed.empty());
    EXPECT_TRUE(line.opened.empty());
    EXPECT_TRUE(line.sent.empty());
    // The window carries on: Stop still works.
    Control<QPushButton>(*f, "Button14")->click();
    EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled());
  }
}

TEST_F(WindowTest, AJobButtonInsideARunningJobChangesNothing) {
  auto f = MakeForm();
  int pressesInside = 0;
  std::size_t sentBefore = 0;
  std::size_t sentAfter = 0;
  line.responder = [&](const std::vector<std::uint8_t>&) -> std::optional<std::vector<std::uint8_t>> {
    // The responder is called from within the exchange, so the clicks arrive while the outer job
    // is still on the stack. Just the first frame presses them; the later attempts of the same
    // read pass straight through.
    if (pressesInside++ == 0) {
      sentBefore = line.sent.size();
      const QString progressBefore = QString::number(Control<QProgressBar>(*f, "ProgressBar1")->value());
      for (const char* job : {"Button4", "Button5", "Button6", "Button9", "Button11", "Button12", "Button15", "Button2"})
        Control<QPushButton>(*f, job)->click();
      sentAfter = line.sent.size();
      EXPECT_EQ(QString::number(Control<QProgressBar>(*f, "ProgressBar1")->value()), progressBefore);
    }
    // No answer makes the outer read go through all its attempts, which gives the fixed total
    // checked below.
    return std::nullopt;
  };
  Control<QPushButton>(*f, "Button5")->click();  // a clock read: 16 attempts on a silent line
  EXPECT_EQ(sentAfter, sentBefore);
  // The read counts its 16 attempts and one more, 17. A job started from inside would have raised
  // this number as well as the frame count.
  EXPECT_EQ(f->State().link.counters.requests, 17);
  EXPECT_FALSE(f->JobRunning());
}

TEST_F(WindowTest, TheConnectWaitRunsTheIdentificationOnceTheRunningJobEnds) {
  auto f = MakeForm();
  bool fired = false;
  line.responder = [&](const std::vector<std::uint8_t>& request) -> std::optional<std::vector<std::uint8_t>> {
    // Code 1 at byte 2 marks the clock read. The flag keeps its later attempts from calling the
    // slot again.
    if (!fired && request[2] == 1) {  // inside the clock read
      fired = true;
      // Stands for the connect wait running out in the middle of a job. The slot has to return at
      // once and leave the identification pending, since two exchanges cannot share the line.
      f->Timer2Timer();
      EXPECT_EQ(f->State().link.counters.requests, 1) << "the identification must wait";
    }
    return std::nullopt;
  };
  Control<QPushButton>(*f, "Button5")->click();
  const int afterClock = f->State().link.counters.requests;
  // Still exactly the clock read's 17 when the click returns: the pending identification has not
  // run inside the job but starts later, from the event loop that WaitFor keeps going.
  EXPECT_EQ(afterClock, 17);
  ASSERT_TRUE(WaitFor([&] { return f->State().link.counters.requests > afterClock && !f->JobRunning(); }, 5000));
  EXPECT_EQ(line.sent.back().bytes[2], kCmdReadParameter);  // the identification's parameter reads
  EXPECT_TRUE(Control<QPushButton>(*f, "Button8")->isEnabled());
}

TEST_F(WindowTest, ClosingTheWindowMidJobEndsTheJobQuietly) {
  auto f = MakeForm();
  // With "gsm" ticked Start sends nothing, so the frames counted below all belong to the job.
  Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
  Control<QPushButton>(*f, "Button13")->click();
  f->show();
  int requests = 0;
  line.responder = [&](const std::vector<std::uint8_t>&) -> std::optional<std::vector<std::uint8_t>> {
    // The window is closed from inside the third exchange, while the job's code is still running
    // on that window. The close can therefore only ask the job to end, and the job has to unwind
    // before the window is destroyed.
    if (++requests == 3) f->close();
    return std::nullopt;
  };
  line.closed.clear();
  MessageBoxCatcher boxes;
  Control<QPushButton>(*f, "Button4")->click();
  EXPECT_EQ(requests, 3);  // the job ended at the exchange that saw the close
  EXPECT_TRUE(boxes.texts.isEmpty());
  EXPECT_EQ(line.closed, (std::vector<std::uint8_t>{1}));
  EXPECT_FALSE(f->JobRunning());
  EXPECT_FALSE(f->State().files.IsOpen());
  // Destroying the window after it has been closed must not close the port a second time.
  f.reset();
  EXPECT_EQ(line.closed.size(), 1u);  // closed once
}

// Stop pressed inside a job ends the job at that exchange: the status says
// "Остановлено" and the bar is empty, instead of the reading text and a
// full bar; nothing more goes to the line and no message box shows.
TEST_F(WindowTest, StopInsideAJobEndsItSaysStoppedAndEmptiesTheBar) {
  // The frame number puts Stop at different depths: 30 is well inside the hourly and daily jobs,
  // while 1 hits the clock read's first frame, the only one it needs when the meter answers.
  const struct {
    const char* job;
    int stopAtFrame;  // Stop is pressed as this frame of the job goes out
  } jobs[] = {{"Button2", 5}, {"Button4", 5},  {"Button15", 5}, {"Button9", 30},
              {"Button11", 30}, {"Button12", 5}, {"Button5", 1}};
  for (const auto& j : jobs) {
    const char* const job = j.job;
    const int stopAtFrame = j.stopAtFrame;
    auto f = MakeForm();
    // Start's identification uses the same responder. Frames are counted only while this is set,
    // because && skips the increment otherwise.
    bool inJob = false;
    int frames = 0;
    line.responder = [&](const std::vector<std::uint8_t>& rq) -> std::optional<std::vector<std::uint8_t>> {
      if (inJob && ++frames == stopAtFrame) Control<QPushButton>(*f, "Button14")->click();
      // The meter answers even the frame during which Stop is pressed, so the exchange succeeds
      // and the job has to end because of Stop, not because of a failed read.
      return FakeMeterLine::Answer(rq[1], rq[2], rq[3], rq[4], 0);
    };
    Control<QPushButton>(*f, "Button13")->click();  // identifies the answering meter: the set is open
    ASSERT_TRUE(f->State().files.IsOpen()) << job;
    // Fills the fourth panel with the identification's status. Stop turns Timer1 off, so the
    // "Остановлено" expected there later has to be written as part of stopping and not by a next
    // tick.
    f->Timer1Timer();
    line.sent.clear();
    inJob = true;
    MessageBoxCatcher boxes;
    Control<QPushButton>(*f, job)->click();
    // The frame being sent when Stop was pressed is the last one: no repeat and no following read.
    EXPECT_EQ(line.sent.size(), static_cast<std::size_t>(stopAtFrame)) << job;
    EXPECT_FALSE(f->JobRunning()) << job;
    EXPECT_EQ(Text(*f, "Label52"), QStringLiteral("Остановлено")) << job;
    EXPECT_EQ(Text(*f, "StatusBar1Panel4"), QStringLiteral("Остановлено")) << job;
    EXPECT_EQ(Control<QProgressBar>(*f, "ProgressBar1")->value(), 0) << job;
    EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled()) << job;
    EXPECT_FALSE(f->State().files.IsOpen()) << job;
    EXPECT_TRUE(boxes.texts.isEmpty()) << job << ": " << boxes.texts.join(QLatin1Char('|')).toStdString();

    // The next Start and job run as usual.
    inJob = false;
    // The stop must leave nothing behind in the same window: Start has to identify again and a
    // full job has to reach its normal text and 100 on the bar.
    Control<QPushButton>(*f, "Button13")->click();
    Control<QPushButton>(*f, "Button4")->click();
    EXPECT_EQ(Text(*f, "Label52"), QStringLiteral("Параметры считаны")) << job;
    EXPECT_EQ(Control<QProgressBar>(*f, "ProgressBar1")->value(), 100) << job;
  }
}

TEST_F(WindowTest, DatePickerFillsTheDateFields) {
  auto f = MakeForm();
  Control<QDateEdit>(*f, "DateTimePicker1")->setDate(QDate(2012, 2, 10));
  const DateSelection& d = f->State().date;
  EXPECT_EQ(d.year, 2012);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 10);
  EXPECT_EQ(d.daysInMonth, 29);
  // 1 January 2012 is day 40909; the 31 days of January and 9 more give 40949 for 10 February. The
  // cast drops any time of day.
  EXPECT_EQ(static_cast<long>(d.date), 40949);  // days since 30 December 1899
}

TEST_F(WindowTest, TheNodeBoxFillsThePhoneEdit) {
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    // The name is written as Windows-1251 bytes, and the list must show it decoded as "Котельная".
    ini << "[baza]\r\nkol_uzlov=2\r\ntel_1=ATD+79001112233\r\nname_u1=\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF\r\n"
        << "tel_2=ATD+79004445566\r\nname_u2=School 2\r\n";
  }
  auto f = MakeForm();
  auto* nodes = Control<QComboBox>(*f, "ComboBox3");
  ASSERT_EQ(nodes->count(), 2);
  EXPECT_EQ(nodes->itemText(0), QStringLiteral("Котельная"));
  EXPECT_EQ(nodes->itemText(1), QStringLiteral("School 2"));
  // The list is filled but no node is chosen yet: the box keeps its caption and the phone edit its
  // first text.
  EXPECT_EQ(nodes->currentText(), QStringLiteral("Узел учета"));
  EXPECT_EQ(Text(*f, "Edit1"), QStringLiteral("+79000000000"));

  nodes->setCurrentIndex(1);
  EXPECT_EQ(Text(*f, "Edit1"), QStringLiteral("ATD+79004445566"));
  nodes->lineEdit()->setText(QStringLiteral("Шко"));
  // QLineEdit emits textEdited for typing but not for setText(), so the test emits it to reach the
  // handler. Text that is not a chosen node must empty the phone edit, so that the number of the
  // node picked before is not dialled.
  nodes->lineEdit()->textEdited(nodes->lineEdit()->text());  // as the operator's typing does
  EXPECT_EQ(Text(*f, "Edit1"), QString());
}

// The node list's popup, and a click on one of its items, as the operator picks.
void PickFromPopup(QComboBox* box, int item) {
  box->showPopup();
  QAbstractItemView* view = box->view();
  // An ASSERT in a helper returns from the helper alone. The callers wrap it in
  // ASSERT_NO_FATAL_FAILURE so that a popup that did not open ends the test too.
  ASSERT_TRUE(WaitFor([view] { return view->isVisible(); }, 2000));
  // visualRect() is in the coordinates of the view's viewport, so the click below goes to the
  // viewport and not to the view.
  const QPoint at = view->visualRect(view->model()->index(item, 0)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(WaitFor([view] { return !view->isVisible(); }, 2000)) << "the popup stayed open";
}

TEST_F(WindowTest, EveryPickOfANodeFillsThePhoneEditAlsoTheOneChosenBefore) {
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=2\r\ntel_1=ATD+79001112233\r\nname_u1=North\r\n"
        << "tel_2=ATD+79004445566\r\nname_u2=South\r\n";
  }
  auto f = MakeForm();
  f->show();
  auto* nodes = Control<QComboBox>(*f, "ComboBox3");
  auto* phone = Control<QLineEdit>(*f, "Edit1");

  ASSERT_NO_FATAL_FAILURE(PickFromPopup(nodes, 1));
  EXPECT_EQ(phone->text().toStdString(), "ATD+79004445566");
  // Typing leaves no item chosen: the phone edit empties...
  QTest::keyClicks(nodes->lineEdit(), QStringLiteral("x"));
  // The box still has index 1 inside Qt, so picking item 1 again changes no index. A handler that
  // waits for an index change would leave the edit empty; the pick itself has to fill it.
  EXPECT_EQ(phone->text().toStdString(), "");
  // ...and picking the same node again fills it, though Qt's index never moved.
  ASSERT_NO_FATAL_FAILURE(PickFromPopup(nodes, 1));
  EXPECT_EQ(nodes->currentText().toStdString(), "South");
  EXPECT_EQ(phone->text().toStdString(), "ATD+79004445566");
  // An edit of the phone by hand, then the same pick: filled again.
  phone->setText(QStringLiteral("ATD+70000000000"));
  ASSERT_NO_FATAL_FAILURE(PickFromPopup(nodes, 1));
  EXPECT_EQ(phone->text().toStdString(), "ATD+79004445566");
  ASSERT_NO_FATAL_FAILURE(PickFromPopup(nodes, 0));
  EXPECT_EQ(phone->text().toStdString(), "ATD+79001112233");
}

// The part of a control the operator can see: its rectangle cut by every
// parent's and by the window's, in window coordinates.
QRect SeenPart(const QWidget* w) {
  // Everything is brought to window coordinates first, since a control's own geometry is relative
  // to its parent.
  QRect seen(w->mapTo(w->window(), QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    const QPoint origin = p->isWindow() ? QPoint(0, 0) : p->mapTo(p->window(), QPoint(0, 0));
    // Intersecting with each parent in turn leaves an empty rectangle when nothing is in view: a
    // child of the window at x = 712 shares nothing with a window 663 wide. Hidden state and
    // overlapping neighbours are not considered.
    seen &= QRect(origin, p->size());
  }
  return seen;
}

TEST_F(WindowTest, TabNeverReachesAControlOutsideTheVisibleWindow) {
  auto f = MakeForm();
  f->show();
  f->activateWindow();
  // The result is not asserted: focusWidget() is the window's own record of the child with the
  // focus and does not depend on the window being active.
  WaitFor([&] { return f->isActiveWindow(); }, 1000);
  auto* monthly = Control<QPushButton>(*f, "Button12");
  monthly->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(f->focusWidget(), monthly);

  // Once round the whole focus chain, from "Месячные" back to it.
  // The date picker keeps Tab for its day, month and year fields.
  std::vector<const QWidget*> reached;
  // Counts presses in a row that left the focus where it was. The date picker's three fields use
  // up two such presses before the third moves on, so a count of 3 means a control that holds Tab
  // for good.
  int kept = 0;
  // The limit ends the loop if the chain runs in a circle that leaves out "Месячные"; the
  // assertion after the loop then reports it.
  for (int press = 0; press < 300; ++press) {
    QWidget* before = f->focusWidget();
    QTest::keyClick(before, Qt::Key_Tab);
    QWidget* now = f->focusWidget();
    ASSERT_NE(now, nullptr);
    if (now == monthly) break;
    kept = now == before ? kept + 1 : 0;
    ASSERT_LT(kept, 3) << "Tab is kept by " << now->objectName().toStdString();
    if (now != before) reached.push_back(now);
  }
  ASSERT_EQ(f->focusWidget(), monthly) << "the focus chain did not come round";
  for (const char* seen : {"Button13", "Button4", "Button9", "Button11", "Button15", "Button6", "Edit1", "CheckBox2"}) {
    const QWidget* w = Control<QWidget>(*f, seen);
    EXPECT_TRUE(std::find(reached.begin(), reached.end(), w) != reached.end()) << seen << " is left out";
  }
  for (const QWidget* w : reached) {
    const QWidget* named = w;
    // The focus may sit in an inner widget that Qt made, with no name or one starting with "qt_".
    // The climb finds the named control around it for the failure message.
    while (named->objectName().isEmpty() || named->objectName().startsWith(QLatin1String("qt_")))
      named = named->parentWidget();
    EXPECT_FALSE(SeenPart(w).isEmpty()) << named->objectName().toStdString() << " is out of sight";
  }
  for (const char* unseen : {"Button10", "Edit2", "Button5", "Button3", "Button1", "CheckBox1", "Memo1", "Memo2"}) {
    const QWidget* w = Control<QWidget>(*f, unseen);
    EXPECT_TRUE(SeenPart(w).isEmpty()) << unseen;
    EXPECT_TRUE(std::find(reached.begin(), reached.end(), w) == reached.end()) << unseen << " took the focus";
  }

  // The fault as it was met: Tab, then Space, right after "Месячные".
  monthly->setFocus(Qt::TabFocusReason);
  QTest::keyClick(monthly, Qt::Key_Tab);
  // Space clicks a focused button, so a job button reached by Tab but out of sight would start
  // work the operator did not ask for.
  QTest::keyClick(f->focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(line.sent.empty()) << "a job ran";
  EXPECT_NE(f->focusWidget(), Control<QWidget>(*f, "Button10"));

  // Widened or maximised, the window keeps its designed size: the
  // right-hand controls are never seen and never take the focus.
  const QSize designed = f->size();
  for (const bool maximised : {false, true}) {
    if (maximised)
      f->showMaximized();
    else
      f->resize(1000, 700);
    // A condition that stays false just runs the event loop for 50 ms, so the new size has been
    // applied before it is checked.
    WaitFor([] { return false; }, 50);
    EXPECT_LE(f->width(), designed.width()) << maximised;
    EXPECT_LE(f->height(), designed.height()) << maximised;
    for (const char* unseen : {"Button10", "Edit2", "Button5", "Button3", "Button1", "CheckBox1", "Memo1", "Memo2"}) {
      EXPECT_TRUE(SeenPart(Control<QWidget>(*f, unseen)).isEmpty()) << unseen << (maximised ? " maximised" : " widened");
      EXPECT_EQ(Control<QWidget>(*f, unseen)->focusPolicy(), Qt::NoFocus) << unseen;
    }
  }
  f->showNormal();
}

#ifndef _WIN32  // a FIFO is a POSIX file
// A node directory that is no file: creation goes on to its end, quietly.
TEST_F(WindowTest, ANodeDirectoryThatIsAFifoNeitherHoldsNorStopsTheCreation) {
  const std::filesystem::path ini = home.Root() / "gsm_csd.ini";
  ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
  // Should the creation block opening the FIFO, a writer comes after 5 s and
  // lets it go on, so that the test ends either way.
  std::mutex m;
  std::condition_variable cv;
  bool created = false;
  bool rescued = false;
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    // The wait checks the flag itself, so a creation that ends before this thread starts waiting
    // is not missed and a stray wake-up does not end the wait.
    if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return created; })) return;
    rescued = true;
    // Opening a FIFO for reading blocks until a writer comes, and this open lets such a reader go;
    // the close then gives it an end of file. O_NONBLOCK makes the open fail when there is no
    // reader, so the watchdog cannot hang itself.
    const int fd = ::open(ini.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  MessageBoxCatcher boxes;
  auto f = MakeForm();
  {
    // The flag is set under the mutex the watchdog waits with, and the block releases it before
    // the notify.
    const std::lock_guard lock(m);
    created = true;
  }
  cv.notify_one();
  // After the join the thread is gone, so rescued can be read without the mutex.
  watchdog.join();

  EXPECT_FALSE(rescued) << "the creation waited on the FIFO";
  WaitFor([] { return false; }, 100);  // a box would be up by now
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(f->State().nodes.count, 0);
  EXPECT_EQ(Control<QComboBox>(*f, "ComboBox3")->count(), 0);
  EXPECT_EQ(Text(*f, "Edit1"), QStringLiteral("+79000000000"));
  // The steps after the directory ran: the port, and the parameter captions.
  ASSERT_EQ(line.opened.size(), 1u);
  EXPECT_EQ(f->State().parameters[0].label, "Серийный номер");
  EXPECT_EQ(f->State().parameters[10].width, 7);
}
#endif

TEST_F(WindowTest, DialAndHangUpSendTheirBytesAndShowTheirStatus) {
  auto f = MakeForm(300, 200);
  Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
  Control<QPushButton>(*f, "Button13")->click();
  Control<QLineEdit>(*f, "Edit1")->setText(QStringLiteral("ATD+79001234567890"));
  Control<QPushButton>(*f, "Button7")->click();
  ASSERT_EQ(line.sent.size(), 1u);
  // The dial line is cut to its first 15 characters and a carriage return is added: of the 18
  // typed, the last three digits are dropped.
  EXPECT_EQ(Bytes(line.sent[0]), std::string("ATD+79001234567\r"));
  // The closing letter is a Latin c, not the Cyrillic one that looks the same; the comparison
  // tells them apart. The text says about 30 whatever wait the window was given.
  EXPECT_EQ(Text(*f, "Label47"), QStringLiteral("Соединение ~30") + QLatin1Char('c'));
  EXPECT_TRUE(f->Timer2()->isActive());

  // Stop turns off neither wait; the identification still runs when it ends.
  Control<QPushButton>(*f, "Button14")->click();
  EXPECT_TRUE(f->Timer2()->isActive());
  // The 96 requests are the identification's eight silent reads at 12 each; the dial command
  // itself is not counted.
  ASSERT_TRUE(WaitFor([&] { return !f->Timer2()->isActive() && f->State().link.counters.requests == 96; }, 5000));
  EXPECT_TRUE(Control<QPushButton>(*f, "Button8")->isEnabled());

  line.sent.clear();
  Control<QPushButton>(*f, "Button8")->click();
  ASSERT_EQ(line.sent.size(), 1u);
  // A modem takes "+++" as the switch to command mode only with silence around it, so it goes out
  // without a carriage return and "ATH" follows once Timer3 has run out.
  EXPECT_EQ(Bytes(line.sent[0]), std::string("+++"));
  EXPECT_EQ(Text(*f, "Label47"), QStringLiteral("Разрыв  ~5") + QLatin1Char('c') + QLatin1Char(' '));
  EXPECT_TRUE(f->Timer3()->isActive());
  ASSERT_TRUE(WaitFor([&] { return line.sent.size() == 2; }, 5000));
  EXPECT_EQ(Bytes(line.sent[1]), std::string("ATH\r"));
  EXPECT_EQ(Text(*f, "Label47"), QStringLiteral("Завершено"));
  EXPECT_FALSE(f->Timer3()->isActive());
}

TEST_F(WindowTest, ASecondDialKeepsTheFirstWait) {
  auto f = MakeForm(1000, 200);
  Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
  Control<QPushButton>(*f, "Button13")->click();
  // A dial line: the edit's first text has no dial command and is refused.
  Control<QLineEdit>(*f, "Edit1")->setText(QStringLiteral("ATD+79000000000"));
  Control<QPushButton>(*f, "Button7")->click();
  QElapsedTimer clock;
  clock.start();
  WaitFor([] { return false; }, 500);
  Control<QPushButton>(*f, "Button7")->click();
  EXPECT_EQ(line.sent.size(), 2u);
  // About half of the 1000 ms wait has passed. A wait restarted by the second dial would have
  // nearly 1000 ms left instead of some 500.
  EXPECT_LE(f->Timer2()->remainingTime(), 600);
  ASSERT_TRUE(WaitFor([&] { return !f->Timer2()->isActive(); }, 5000));
  // Measured from the first dial, the first wait ends at about 1000 ms; a restarted one would end
  // at about 1500 ms, beyond this limit.
  EXPECT_LT(clock.elapsed(), 1400);
}

}  // namespace
}  // namespace talvik::testing
