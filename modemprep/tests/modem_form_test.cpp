// The modemprep window, offscreen, on pseudo-terminals played by the test.
#include "modem_form.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "pty_line.h"

namespace modemprep {
namespace {

using testing::ProgramRoot;
using testing::PtyLine;
using testing::WaitUntil;

// Drives the window offscreen through its child widgets, found by object name, while a
// pseudo-terminal plays the modem. The step table ties a button to its text box, caption and
// default command, and both the layout and the sending tests walk it. The fixture stops the form's
// timer: a test clicks a button, reads the bytes from the line, writes an answer, waits until
// InBufferCount shows that it has arrived, then calls Timer1Timer to move it to the monitor. A
// message box blocks the click that raised it, so a MessageBoxCatcher must exist before that
// click.
struct Step {
  const char* column;
  const char* button;
  const char* edit;
  const char* caption;
  const char* command;
};

// The two columns as the operator sees them, step 1 first.
const Step kSteps[] = {
    {"Модем (ПК) :", "Button2", "Edit3", "Шаг 1", "AT&F"},
    {"Модем (ПК) :", "Button3", "Edit4", "Шаг 2", "ATL1"},
    {"Модем (ПК) :", "Button4", "Edit5", "Шаг 3", "ATE0"},
    {"Модем (ПК) :", "Button5", "Edit6", "Шаг 4", "ATV1"},
    {"Модем (ПК) :", "Button6", "Edit7", "Шаг 5", "AT&D0"},
    {"Модем (ПК) :", "Button7", "Edit8", "Шаг 6", "ATX4"},
    {"Модем (ПК) :", "Button8", "Edit9", "Шаг 7", "ATS7=60"},
    {"Модем (ПК) :", "Button9", "Edit10", "Шаг 8", "ATS10=90"},
    {"Модем (ПК) :", "Button10", "Edit11", "Шаг 9", "AT+IPR=9600"},
    {"Модем (ПК) :", "Button11", "Edit12", "Шаг 10", "AT\\Q3"},
    {"Модем (ПК) :", "Button12", "Edit13", "Шаг 11", "AT&W"},
    {"Модем (прибор) :", "Button23", "Edit2", "Шаг 1", "AT&F"},
    {"Модем (прибор) :", "Button13", "Edit14", "Шаг 2", "AT&D0"},
    {"Модем (прибор) :", "Button14", "Edit15", "Шаг 3", "ATE0"},
    {"Модем (прибор) :", "Button15", "Edit16", "Шаг 4", "ATX0"},
    {"Модем (прибор) :", "Button16", "Edit17", "Шаг 5", "ATS0=2"},
    {"Модем (прибор) :", "Button17", "Edit18", "Шаг 6", "ATS7=60"},
    {"Модем (прибор) :", "Button18", "Edit19", "Шаг 7", "AT+IPR=9600"},
    {"Модем (прибор) :", "Button19", "Edit20", "Шаг 8", "AT\\Q0"},
    {"Модем (прибор) :", "Button20", "Edit21", "Шаг 9", "ATV0"},
    {"Модем (прибор) :", "Button21", "Edit22", "Шаг 10", "ATE0"},
    {"Модем (прибор) :", "Button22", "Edit23", "Шаг 11", "AT&W"},
};

// Compared line by line and exactly, so trailing and double blanks count. The last entry is empty
// because the text ends in a line break. The escapes pin down letters that look alike in Cyrillic
// and Latin; a hex escape swallows any hex digit after it, so keep a different character there.
const char* const kHelp[21] = {
    "Для настройки GSM модемов для ",
    "совместной работы с расходомерами ",
    "VX700 и теплосчетчиком \"ТАЛВИК\":",
    "- Подключить к ПК GSM модем с ",
    "установленной SIM картой, ",
    "предварительно настроенной на услугу ",
    "передачи данных на обычном сотовом",
    "телефоне (без PIN кода).",
    "",
    "Нажать последовательно кнопки",
    "\"Открыть\" (Выбрав № \xD0\xA1\xD0\xBE\xD0\xBC порта)",  // Cyrillic С, о, м
    "\"Шаг 1\" до \"Шаг 11\" в поле соотв.",
    "установке модема ",
    "(у прибора или ПК).",
    "",
    "* Примечание : Правильность ",
    "настройки каждого шага",
    "сопровождается выводом ",
    "надписи \"\x4F\x4B\" или \"0\"  в поле",  // Latin O, K
    "\"Монитор обмена  с GSM модемом\".",
    "",
};

// The literals hold Cyrillic in UTF-8; a Latin-1 conversion would turn each such letter into two
// wrong characters.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Closes the next message box as soon as it shows and keeps its text; gives
// up after five seconds so that a missing box never blocks.
class MessageBoxCatcher {
 public:
  // A modal box runs its own event loop inside the click, so code after the click cannot close it,
  // but a timer started beforehand still fires there. Polling goes on after a catch, so a second
  // box is recorded too and a count of 1 really means one box.
  MessageBoxCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_ << box->text();
        // Ends the box's event loop as if OK had been pressed, which lets the blocked click
        // return.
        box->done(QMessageBox::Ok);
      }
      if (std::chrono::steady_clock::now() > deadline_) timer_.stop();
    });
    timer_.start();
  }
  const QStringList& Texts() const { return texts_; }

 private:
  QTimer timer_;
  QStringList texts_;
  // Default member initialisers run before the constructor body, so the deadline is set by the
  // time the timer starts.
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(5);
};

class ModemFormTest : public ::testing::Test {
 protected:
  // The waiting helpers turn the event loop, so a live two-second timer could empty the input
  // buffer while a test is still counting bytes in it.
  ModemFormTest() {
    // Ticks come from the test, one at a time.
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
  }
  // ASSERT macros cannot be used in a function that returns a value, so a missing widget is
  // recorded as a failure and null is returned to the caller.
  template <class W>
  W* Child(const char* name) {
    auto* widget = form.findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void Click(const char* button) { Child<QPushButton>(button)->click(); }
  QString Monitor() { return Child<QPlainTextEdit>("Memo1")->toPlainText(); }
  // Opens through the button, as the operator would, so the port also gets the settings that the
  // handler applies. With no item chosen, the control's own port 1 is used.
  void OpenPortOne() {
    root.LinkPort(1, line.SlavePath());
    Click("Button24");
    ASSERT_TRUE(form.MSComm1().PortOpen());
  }

  // The order matters: the root sets TALVIK_HOME before the form exists and restores it after the
  // form is gone, and the line outlives the form's open port.
  ProgramRoot root;
  PtyLine line;
  TForm1 form;
};

// Built without the fixture, because the fixture stops the timer and this test must see it running
// as the form leaves it.
TEST(ModemFormStartTest, WindowCaptionSizeAndTimer) {
  TForm1 form;
  EXPECT_EQ(form.windowTitle(), U("Настройка GSM модемов для работы в сети передачи данных CSD."));
  EXPECT_EQ(form.size(), QSize(944, 506));
  form.show();
  QCoreApplication::processEvents();
  // Showing a window whose layout needs more room would enlarge it, so the size is checked again
  // after the events have run.
  EXPECT_EQ(form.size(), QSize(944, 506));  // everything fits at the start size
  EXPECT_LT(form.minimumSize().width(), 944);
  EXPECT_GT(form.maximumSize().width(), 944);
  auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 2000);
  EXPECT_FALSE(form.MSComm1().PortOpen());
  EXPECT_EQ(form.MSComm1().CommPort(), 1);
}

TEST_F(ModemFormTest, EveryStepShowsItsCaptionAndDefaultCommandInItsColumn) {
  // Widget positions mean something once the layout has run, which takes the show and a round of
  // events.
  form.show();
  QCoreApplication::processEvents();
  for (const Step& step : kSteps) {
    auto* button = Child<QPushButton>(step.button);
    auto* edit = Child<QLineEdit>(step.edit);
    ASSERT_TRUE(button && edit);
    EXPECT_EQ(button->text(), U(step.caption)) << step.button;
    EXPECT_EQ(edit->text(), U(step.command)) << step.edit;
    auto* box = qobject_cast<QGroupBox*>(button->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), U(step.column));
    // Edit and button share a parent, so their geometries are in the same coordinates and can be
    // compared below.
    EXPECT_EQ(edit->parentWidget(), box);
    EXPECT_EQ(button->accessibleName(), U(step.caption));
    // step 1 at the top, the text box left of its button
    EXPECT_LT(edit->geometry().right(), button->geometry().left());
  }
  EXPECT_EQ(Child<QLineEdit>("Edit12")->text().size(), 5);  // one backslash
  for (QGroupBox* box : form.findChildren<QGroupBox*>()) {
    auto* heading = box->findChild<QLabel*>();
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), U("AT-команды : "));
    const auto first = box->findChildren<QLineEdit*>();
    ASSERT_EQ(first.size(), 11);
  }
  // Rows 0 to 10 of the table are the PC column and rows 11 to 21 the meter's. With i from 0 to 9
  // the pairs run 0/1 to 9/10 and 11/12 to 20/21, never across the two columns.
  for (int i = 0; i + 1 < 11; ++i) {
    EXPECT_LT(Child<QLineEdit>(kSteps[i].edit)->y(), Child<QLineEdit>(kSteps[i + 1].edit)->y());
    EXPECT_LT(Child<QLineEdit>(kSteps[11 + i].edit)->y(), Child<QLineEdit>(kSteps[12 + i].edit)->y());
  }
}

TEST_F(ModemFormTest, TopRowMonitorAndHelpText) {
  auto* combo = Child<QComboBox>("ComboBox1");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(combo->itemText(i), QString::number(i + 1));
  // No item is chosen, yet the box shows "1", the port the control starts with. The open handler
  // depends on this difference: index -1 leaves the control's port number alone.
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("1"));
  EXPECT_EQ(Child<QPushButton>("Button24")->text(), U("Открыть"));

  auto* memo = Child<QPlainTextEdit>("Memo1");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(memo->toPlainText().isEmpty());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  QStringList labels;
  QString help;
  for (QLabel* label : form.findChildren<QLabel*>()) {
    labels << label->text();
    // The help label is recognised by having more than one line break; it has 20, which split into
    // 21 lines.
    if (label->text().count(QLatin1Char('\n')) > 1) help = label->text();
  }
  EXPECT_TRUE(labels.contains(U("№ порта RS232:")));
  EXPECT_TRUE(labels.contains(U("Монитор обмена с GSM модемом: ")));
  const QStringList lines = help.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 21);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(lines[i], U(kHelp[i])) << "help line " << i + 1;
}

TEST_F(ModemFormTest, AClickOnThePortBoxOpensItsListAndTypingIsRefused) {
  form.show();
  auto* combo = Child<QComboBox>("ComboBox1");
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("7x"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("1"));
  QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
  EXPECT_TRUE(combo->view()->isVisible());
  // Closing the list without a choice must leave the index at -1, or a mere look at the list would
  // count as choosing a port.
  combo->hidePopup();
  EXPECT_EQ(combo->currentIndex(), -1);
}

TEST_F(ModemFormTest, ScreenReaderReachesControlsByTheirTexts) {
  form.show();
  auto nameOf = [](QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(nameOf(Child<QPushButton>("Button24")), U("Открыть"));
  EXPECT_EQ(nameOf(Child<QPushButton>("Button22")), U("Шаг 11"));
  // On AT-SPI a combo box is read by what it shows, and named by its label.
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(Child<QComboBox>("ComboBox1"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("1"));
  QStringList comboLabels;
  // Each relation is a pair of the related object and the kind of relation; the objects found here
  // are the labels that name the combo box.
  for (const auto& [other, relation] : combo->relations(QAccessible::Label)) comboLabels << other->text(QAccessible::Name);
  EXPECT_EQ(comboLabels, QStringList{U("№ порта RS232:")});
  EXPECT_EQ(nameOf(Child<QPlainTextEdit>("Memo1")), U("Монитор обмена с GSM модемом: "));
  // The two columns repeat the same captions, so a text box's name joins its column title and its
  // step.
  EXPECT_EQ(nameOf(Child<QLineEdit>("Edit2")), U("Модем (прибор) : Шаг 1"));
  for (QWidget* widget : form.findChildren<QWidget*>()) {
    const bool control =
        qobject_cast<QPushButton*>(widget) || qobject_cast<QLabel*>(widget) || qobject_cast<QLineEdit*>(widget);
    // The combo box's inner line edit is left out, since the combo box itself was checked above.
    if (control && widget->parentWidget() != Child<QComboBox>("ComboBox1")) {
      EXPECT_FALSE(nameOf(widget).isEmpty()) << widget->objectName().toStdString();
    }
  }
}

TEST_F(ModemFormTest, OpenWithNoItemChosenOpensThePortTheControlHas) {
  OpenPortOne();
  EXPECT_EQ(form.MSComm1().CommPort(), 1);
  EXPECT_EQ(form.MSComm1().Settings(), QStringLiteral("9600,N,8,1"));
  EXPECT_EQ(form.MSComm1().InBufferSize(), 1024);
  EXPECT_EQ(form.MSComm1().OutBufferSize(), 1024);
  EXPECT_TRUE(form.MSComm1().RTSEnable());
  EXPECT_TRUE(Monitor().isEmpty());
  Click("Button2");
  EXPECT_EQ(line.Read(5), "AT&F\r");
}

TEST_F(ModemFormTest, OpenWithItemTwoChosenOpensPortThree) {
  PtyLine three;
  root.LinkPort(1, line.SlavePath());
  root.LinkPort(3, three.SlavePath());
  // Items count from 1 and indexes from 0, so index 2 is the item "3" and opens COM3.
  Child<QComboBox>("ComboBox1")->setCurrentIndex(2);
  Click("Button24");
  EXPECT_EQ(form.MSComm1().CommPort(), 3);
  Click("Button23");
  EXPECT_EQ(three.Read(5), "AT&F\r");
  EXPECT_EQ(line.ReadAll(), "");
}

TEST_F(ModemFormTest, OpenAgainOnAnOpenPortSetsEverythingWithoutError) {
  OpenPortOne();
  // In place before the clicks, so an unexpected box would fail the check below instead of hanging
  // the test.
  MessageBoxCatcher boxes;
  Click("Button24");
  Click("Button24");
  EXPECT_TRUE(boxes.Texts().isEmpty());
  EXPECT_TRUE(form.MSComm1().PortOpen());
  Click("Button4");
  EXPECT_EQ(line.Read(5), "ATE0\r");
}

TEST_F(ModemFormTest, EveryStepSendsItsCommandAndACarriageReturn) {
  OpenPortOne();
  QString expectedMonitor;
  for (const Step& step : kSteps) {
    Click(step.button);
    const std::string want = std::string(step.command) + "\r";
    EXPECT_EQ(line.Read(want.size()), want) << step.button;
    // Entries are joined by a break, with none before the first or after the last; the sent
    // carriage return does not show in the monitor.
    expectedMonitor += (expectedMonitor.isEmpty() ? QString() : QStringLiteral("\n")) + U(step.command);
  }
  EXPECT_EQ(line.ReadAll(), "");
  EXPECT_EQ(Monitor(), expectedMonitor);
}

TEST_F(ModemFormTest, EditedAndEmptyTextsGoOutUnchanged) {
  OpenPortOne();
  struct Case {
    const char* text;
    const char* bytes;
  } const cases[] = {
      {"", "\r"},
      {" at+cgmi ", " at+cgmi \r"},
      {"ATD+79001234567;", "ATD+79001234567;\r"},
      {"", "\r"},
  };
  for (const Case& c : cases) {
    Child<QLineEdit>("Edit7")->setText(U(c.text));
    Click("Button6");
    EXPECT_EQ(line.Read(std::strlen(c.bytes)), c.bytes);
  }
  EXPECT_EQ(line.ReadAll(), "");
  // Four entries, the first and last empty, joined by three breaks. An empty first entry leaves
  // the text empty, so the form cannot judge by the text whether an entry exists and keeps a flag;
  // otherwise the second entry would take the first one's line.
  EXPECT_EQ(Monitor(), QStringLiteral("\n at+cgmi \nATD+79001234567;\n"));
  EXPECT_EQ(Child<QPlainTextEdit>("Memo1")->document()->blockCount(), 4);
}

TEST_F(ModemFormTest, PiecesWithinOnePeriodShowAsOneEntry) {
  OpenPortOne();
  Click("Button2");
  line.Write("AT&F\r");
  QTest::qWait(50);
  line.Write("\r\nO");
  QTest::qWait(50);
  line.Write("K\r\n");
  // 5 bytes of echo, 3 of "\r\nO" and 3 of "K\r\n" make 11. The echo's lone carriage return and
  // the CR LF after it show as two breaks, hence the blank line before OK.
  ASSERT_TRUE(WaitUntil([&] { return form.MSComm1().InBufferCount() == 11; }));
  form.Timer1Timer();
  EXPECT_EQ(Monitor(), QStringLiteral("AT&F\nAT&F\n\nOK\n"));
  form.Timer1Timer();  // nothing new: nothing added
  EXPECT_EQ(Monitor(), QStringLiteral("AT&F\nAT&F\n\nOK\n"));
}

TEST_F(ModemFormTest, AnAnswerSplitAcrossTwoTicksShowsAsTwoEntries) {
  OpenPortOne();
  line.Write("\r\nO");
  ASSERT_TRUE(WaitUntil([&] { return form.MSComm1().InBufferCount() == 3; }));
  form.Timer1Timer();
  line.Write("K\r\n");
  // The first tick emptied the buffer, so the count starts again from 0 and reaches 3 for the
  // second piece alone.
  ASSERT_TRUE(WaitUntil([&] { return form.MSComm1().InBufferCount() == 3; }));
  form.Timer1Timer();
  // The first break belongs to the answer itself, the one between O and K separates the two
  // entries, and the last comes from the closing CR LF.
  EXPECT_EQ(Monitor(), QStringLiteral("\nO\nK\n"));
}

TEST_F(ModemFormTest, TheMonitorKeepsEveryEntryAndEveryBlank) {
  OpenPortOne();
  for (int i = 0; i < 60; ++i) {
    Click("Button3");
    // Both answers are 5 bytes long, so one wait condition serves odd and even rounds.
    line.Write(i % 2 ? "  0 \r" : "\tOK  ");
    ASSERT_TRUE(WaitUntil([&] { return form.MSComm1().InBufferCount() == 5; }));
    form.Timer1Timer();
  }
  const QStringList lines = Monitor().split(QLatin1Char('\n'));
  // 60 commands and 60 answers give 120 lines, and the 30 odd rounds add an empty one each: 150.
  // Round 59 is odd, so the last line is empty.
  ASSERT_EQ(lines.size(), 60 * 2 + 30);  // "  0 \r" ends in a break of its own
  EXPECT_EQ(lines[0], QStringLiteral("ATL1"));
  EXPECT_EQ(lines[1], QStringLiteral("\tOK  "));
  EXPECT_EQ(lines[2], QStringLiteral("ATL1"));
  EXPECT_EQ(lines[3], QStringLiteral("  0 "));
  EXPECT_EQ(lines[4], QString());
  EXPECT_EQ(lines.last(), QString());
}

TEST_F(ModemFormTest, ATickWithNoPortOpenDoesNothing) {
  MessageBoxCatcher boxes;
  // Input throws on a closed port, so the tick has to get by without reading; an error here would
  // bring up a box every two seconds.
  form.Timer1Timer();
  EXPECT_TRUE(Monitor().isEmpty());
  EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(ModemFormTest, APortThatCannotOpenGivesAMessageAndTheWindowCarriesOn) {
  root.LinkPort(5, "/nonexistent/ttyX");
  Child<QComboBox>("ComboBox1")->setCurrentIndex(4);
  {
    // Each catcher lives in its own block, so its texts and its five seconds cover a single click.
    MessageBoxCatcher boxes;
    Click("Button24");
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(U("Не удалось открыть порт COM5.\nУстройство: /nonexistent/ttyX (ссылка ")))
        << boxes.Texts()[0].toStdString();
  }
  EXPECT_FALSE(form.MSComm1().PortOpen());
  // Shows the handler's order: the port number is set before the open and so stays 5, while RTS
  // comes after it and is not reached once the open throws.
  EXPECT_FALSE(form.MSComm1().RTSEnable());
  EXPECT_EQ(form.MSComm1().CommPort(), 5);
  {
    MessageBoxCatcher boxes;
    Click("Button2");  // a failed send leaves no line
    EXPECT_EQ(boxes.Texts().size(), 1);
  }
  // The command is entered in the monitor after the send has succeeded, so a send that throws adds
  // nothing.
  EXPECT_TRUE(Monitor().isEmpty());

  // The same form must recover: choosing a working port and pressing the button again is enough,
  // and the first successful command takes the monitor's first line.
  root.LinkPort(1, line.SlavePath());
  Child<QComboBox>("ComboBox1")->setCurrentIndex(0);
  Click("Button24");
  ASSERT_TRUE(form.MSComm1().PortOpen());
  Click("Button2");
  EXPECT_EQ(line.Read(5), "AT&F\r");
  EXPECT_EQ(Monitor(), QStringLiteral("AT&F"));
}

TEST_F(ModemFormTest, OpenOnAPortAnotherProgramHoldsSaysWhoInRussian) {
  root.LinkPort(1, line.SlavePath());
  // It stays open until the test ends, so the port is still held during the click. It lives in
  // this same process, which is why the message must name getpid().
  CommControl holder;  // the other program: it has port 1 open
  holder.SetPortOpen(true);
  ASSERT_TRUE(holder.PortOpen());
  MessageBoxCatcher boxes;
  Click("Button24");
  ASSERT_EQ(boxes.Texts().size(), 1);
  const QString text = boxes.Texts()[0];
  EXPECT_TRUE(text.startsWith(U("Не удалось открыть порт COM1.\nУстройство: ") + QString::fromStdString(line.SlavePath())))
      << text.toStdString();
  EXPECT_TRUE(text.contains(U("Причина: порт занят другой программой"))) << text.toStdString();
  EXPECT_TRUE(text.contains(U("Порт держит процесс %1 (").arg(getpid()))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Permission error"))) << text.toStdString();
  EXPECT_FALSE(form.MSComm1().PortOpen());
}

}  // namespace
}  // namespace modemprep
