/*
 * Builds a window that sends AT commands to a modem one button at a time and logs the exchange.
 * BuildLayout makes the step buttons and their fields from a table; opening the port, sending a
 * step and the timer that fetches replies all go through the one msComm1_ control. These handlers
 * run inside RunHandler, which turns a CommError into a message box. Sent commands and replies
 * both end in AppendMonitorEntry, in the order they are handled; a reply is not matched to its
 * command.
 */
#include "modem_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace modemprep {

namespace {

const QString kCaption = QStringLiteral("Настройка GSM модемов для работы в сети передачи данных CSD.");
const QString kPortLabel = QStringLiteral("№ порта RS232:");
const QString kOpenCaption = QStringLiteral("Открыть");
const QString kCommandsLabel = QStringLiteral("AT-команды : ");
const QString kMonitorLabel = QStringLiteral("Монитор обмена с GSM модемом: ");
const QString kInitialPortText = QStringLiteral("1");
const QString kLineSettings = QStringLiteral("9600,N,8,1");
// A message box wraps its text narrowly; the port message holds long paths.
const QString kWideMessageText = QStringLiteral("QLabel#qt_msgbox_label { min-width: 36em; }");
// One poll shows at most this many bytes. At 9600 baud and ten bits a byte, up to 1920 can arrive
// in the 2000 ms between polls.
constexpr int kBufferSize = 1024;
constexpr int kPollMs = 2000;
// List index i stands for port i + 1, and Button24Click relies on it.
constexpr int kPortCount = 9;

// Object names of a step's button and field, and the command the field starts with. The step
// number is not stored: it is the row's place in its column.
struct StepRow {
  const char* button;
  const char* edit;
  const char16_t* command;
};

// The array size must match the rows listed: a row left out would be filled with null pointers and
// still get a button.
struct StepColumn {
  const char* box;
  const char16_t* title;
  std::array<StepRow, 11> rows;  // step 1 first
};

// Row order is the order of the steps, and it matters: AT&F resets the modem to factory settings,
// so it comes first, and AT&W saves the settings, so it comes last. Object names do not follow the
// steps; the second column starts with Button23 and Edit2. ATV0 in that column switches replies to
// numbers, which is why the help names "0" beside "OK".
const std::array<StepColumn, 2> kColumns = {{
    {"GroupBox1",
     u"Модем (ПК) :",
     {{{"Button2", "Edit3", u"AT&F"},
       {"Button3", "Edit4", u"ATL1"},
       {"Button4", "Edit5", u"ATE0"},
       {"Button5", "Edit6", u"ATV1"},
       {"Button6", "Edit7", u"AT&D0"},
       {"Button7", "Edit8", u"ATX4"},
       {"Button8", "Edit9", u"ATS7=60"},
       {"Button9", "Edit10", u"ATS10=90"},
       {"Button10", "Edit11", u"AT+IPR=9600"},
       {"Button11", "Edit12", u"AT\\Q3"},
       {"Button12", "Edit13", u"AT&W"}}}},
    {"GroupBox2",
     u"Модем (прибор) :",
     {{{"Button23", "Edit2", u"AT&F"},
       {"Button13", "Edit14", u"AT&D0"},
       {"Button14", "Edit15", u"ATE0"},
       {"Button15", "Edit16", u"ATX0"},
       {"Button16", "Edit17", u"ATS0=2"},
       {"Button17", "Edit18", u"ATS7=60"},
       {"Button18", "Edit19", u"AT+IPR=9600"},
       {"Button19", "Edit20", u"AT\\Q0"},
       {"Button20", "Edit21", u"ATV0"},
       {"Button21", "Edit22", u"ATE0"},
       {"Button22", "Edit23", u"AT&W"}}}},
}};

// Blanks are part of the text: lines 19 and 20 carry two spaces each.
const std::array<const char16_t*, 21> kHelpLines = {
    u"Для настройки GSM модемов для ",
    u"совместной работы с расходомерами ",
    u"VX700 и теплосчетчиком \"ТАЛВИК\":",
    u"- Подключить к ПК GSM модем с ",
    u"установленной SIM картой, ",
    u"предварительно настроенной на услугу ",
    u"передачи данных на обычном сотовом",
    u"телефоне (без PIN кода).",
    u"",
    u"Нажать последовательно кнопки",
    u"\"Открыть\" (Выбрав № Сом порта)",
    u"\"Шаг 1\" до \"Шаг 11\" в поле соотв.",
    u"установке модема ",
    u"(у прибора или ПК).",
    u"",
    u"* Примечание : Правильность ",
    u"настройки каждого шага",
    u"сопровождается выводом ",
    u"надписи \"OK\" или \"0\"  в поле",
    u"\"Монитор обмена  с GSM модемом\".",
    u"",
};

QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  // Otherwise Qt guesses from the content whether a text is markup.
  label->setTextFormat(Qt::PlainText);
  label->setAccessibleName(text);
  return label;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  setAccessibleName(kCaption);
  BuildLayout();
  resize(944, 506);

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(kPollMs);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  // Runs from the start, before a port is open; InBufferCount then gives 0 and the tick does
  // nothing.
  timer1_->start();
}

void TForm1::BuildLayout() {
  auto* top = new QHBoxLayout;
  auto* portLabel = MakeLabel(kPortLabel, "Label1", this);
  comboBox1_ = new QComboBox(this);
  comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
  for (int i = 1; i <= kPortCount; ++i) comboBox1_->addItem(QString::number(i));
  // A drop-down with an edit field: it shows "1" while no item is chosen.
  // The field takes no typing; a click on it opens the list.
  comboBox1_->setEditable(true);
  comboBox1_->setInsertPolicy(QComboBox::NoInsert);
  // lineEdit() is null until setEditable(true), so these calls must come after it.
  comboBox1_->lineEdit()->setReadOnly(true);
  comboBox1_->lineEdit()->installEventFilter(this);
  // Index -1 means no choice was made, and Button24Click then keeps the control's own number,
  // which starts at 1. The text is set afterwards because clearing the index also clears the
  // field.
  comboBox1_->setCurrentIndex(-1);
  comboBox1_->setEditText(kInitialPortText);
  comboBox1_->setFixedWidth(56);
  comboBox1_->setAccessibleName(kPortLabel);
  portLabel->setBuddy(comboBox1_);
  button24_ = new QPushButton(kOpenCaption, this);
  button24_->setObjectName(QStringLiteral("Button24"));
  button24_->setAccessibleName(kOpenCaption);
  connect(button24_, &QPushButton::clicked, this, &TForm1::Button24Click);
  top->addWidget(portLabel);
  top->addWidget(comboBox1_);
  top->addSpacing(8);
  top->addWidget(button24_);
  top->addStretch(1);

  auto* middle = new QHBoxLayout;
  // Label1 is the port label above; the two columns get Label2 and Label3.
  int labelNumber = 2;
  for (const StepColumn& column : kColumns) {
    const QString title = QString::fromUtf16(column.title);
    auto* box = new QGroupBox(title, this);
    box->setObjectName(QLatin1String(column.box));
    box->setAccessibleName(title);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(6);
    const QByteArray labelName = "Label" + QByteArray::number(labelNumber++);
    grid->addWidget(MakeLabel(kCommandsLabel, labelName.constData(), box), 0, 0, 1, 2);
    // Grid row 0 holds the label, so the step number is also the row number.
    int step = 1;
    for (const StepRow& row : column.rows) {
      const QString command = QString::fromUtf16(row.command);
      const QString caption = QStringLiteral("Шаг %1").arg(step);
      auto* edit = new QLineEdit(command, box);
      edit->setObjectName(QLatin1String(row.edit));
      edit->setAccessibleName(title + QLatin1Char(' ') + caption);
      edit->setMinimumWidth(96);
      auto* button = new QPushButton(caption, box);
      button->setObjectName(QLatin1String(row.button));
      button->setAccessibleName(caption);
      button->setAccessibleDescription(title);
      button->setFixedWidth(64);
      // The field pointer is captured by value, as edit changes with each row. The text is read at
      // the click, so a command the user has changed is sent as changed.
      connect(button, &QPushButton::clicked, this, [this, edit] { StepClick(edit); });
      grid->addWidget(edit, step, 0);
      grid->addWidget(button, step, 1);
      ++step;
    }
    // After 11 steps this is row 12, an empty one that takes the spare height and keeps the rows
    // together at the top.
    grid->setRowStretch(step, 1);
    middle->addWidget(box);
  }

  auto* monitorColumn = new QVBoxLayout;
  auto* monitorLabel = MakeLabel(kMonitorLabel, "Label4", this);
  memo1_ = new QPlainTextEdit(this);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setReadOnly(true);
  // With the bars hidden, AppendMonitorEntry has to scroll to the newest text itself.
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->setMinimumWidth(160);
  memo1_->setAccessibleName(kMonitorLabel);
  monitorLabel->setBuddy(memo1_);
  monitorColumn->addWidget(monitorLabel);
  monitorColumn->addWidget(memo1_, 1);
  middle->addLayout(monitorColumn, 1);

  QStringList help;
  for (const char16_t* line : kHelpLines) help << QString::fromUtf16(line);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFrameShape(QFrame::NoFrame);
  // Without this the panel would not paint the Window colour set below.
  panel->setAutoFillBackground(true);
  QPalette green = panel->palette();
  green.setColor(QPalette::Window, QColor(0xCC, 0xFF, 0xCC));
  // Fixed together with the background, so a dark theme does not put light text on light green.
  green.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(green);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(8, 8, 8, 8);
  auto* helpLabel = MakeLabel(help.join(QLatin1Char('\n')), "Label5", panel);
  helpLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  panelLayout->addWidget(helpLabel);
  panelLayout->addStretch(1);
  middle->addWidget(panel);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->addLayout(top);
  outer->addLayout(middle, 1);
}

// Returning true swallows the press, so the field itself does not see it. A press of any mouse
// button opens the list; other events take the usual way.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == comboBox1_->lineEdit() && event->type() == QEvent::MouseButtonPress) {
    comboBox1_->showPopup();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The body stops at the call that throws, so its later steps are skipped. Exceptions other than
// CommError are not caught here.
void TForm1::RunHandler(const std::function<void()>& body) {
  try {
    body();
  } catch (const CommError& error) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), error.Text(), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(kWideMessageText);  // paths and commands on one line each
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // the commands it names can be copied
    // exec runs an event loop of its own, so the poll timer keeps ticking while the message is
    // shown.
    box.exec();
  }
}

void TForm1::Button24Click() {
  RunHandler([this] {
    // Index 2, for example, is port 3.
    if (comboBox1_->currentIndex() >= 0) msComm1_.SetCommPort(comboBox1_->currentIndex() + 1);
    msComm1_.SetInputLen(0);
    msComm1_.SetRThreshold(0);
    msComm1_.SetSThreshold(0);
    msComm1_.SetInputMode(InputModeKind::Text);
    msComm1_.SetInBufferSize(kBufferSize);
    msComm1_.SetOutBufferSize(kBufferSize);
    msComm1_.SetNullDiscard(false);
    // Set before the open, which applies them; on a port that is already open they take effect
    // here.
    msComm1_.SetSettings(kLineSettings);
    // Pressing again with the same port keeps it open; with another number chosen, the control
    // closes the old port and opens the new one.
    msComm1_.SetPortOpen(true);
    // The control starts with RTS off, so the first open lowers it and this line raises it. Later
    // opens raise it themselves from the stored value.
    msComm1_.SetRTSEnable(true);
  });
}

void TForm1::StepClick(QLineEdit* edit) {
  RunHandler([this, edit] {
    const QString command = edit->text();
    // A modem acts on a command once it gets the carriage return; the monitor entry goes without
    // it.
    msComm1_.SetOutput(command + QLatin1Char('\r'));
    // Comes after the send: with no port open SetOutput throws, and the monitor shows no command
    // that was not sent.
    AppendMonitorEntry(command);
  });
}

void TForm1::Timer1Timer() {
  RunHandler([this] {
    // Leaving here keeps idle ticks from adding empty entries.
    if (msComm1_.InBufferCount() == 0) return;
    // InputLen is 0, so this takes all that is held. A reply that spans two ticks becomes two
    // entries.
    AppendMonitorEntry(msComm1_.Input().toString());
  });
}

void TForm1::AppendMonitorEntry(const QString& text) {
  // A modem ends its lines with CR LF; the monitor shows each as one break.
  QString shown = text;
  // Pairs go first; replacing single CRs first would make two breaks of each CR LF. "\r\nOK\r\n"
  // becomes "\nOK\n".
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // A separate cursor writes at the end wherever the user has clicked, and it can insert although
  // the widget is read-only for the user.
  QTextCursor cursor(memo1_->document());
  cursor.movePosition(QTextCursor::End);
  // An empty document already has one empty block, which the first entry fills; later entries
  // start a block of their own.
  if (monitorHasLines_) cursor.insertBlock();
  cursor.insertText(shown);
  monitorHasLines_ = true;
  // Moves the visible cursor as well, which drops a selection the user has made.
  memo1_->moveCursor(QTextCursor::End);
  memo1_->ensureCursorVisible();
}

}  // namespace modemprep
