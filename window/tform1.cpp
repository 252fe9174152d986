#include "tform1.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>

#include "archive_jobs.h"
#include "chart_view.h"
#include "cp1251.h"
#include "tab_pages.h"
#include "current_values_job.h"
#include "debug_view.h"
#include "device_clock.h"
#include "identification_job.h"
#include "line_session.h"
#include "line_settings.h"
#include "modem_commands.h"
#include "parameter_report_job.h"
#include "platform_paths.h"
#include "port_names.h"
#include "port_open_diagnosis.h"
#ifdef _WIN32
#include "win_serial_library.h"
#else
#include "qt_serial_library.h"
#endif
#include "report_viewer.h"

namespace talvik {

namespace {

// Captions of the window (UTF-8: they are shown, never sent or written).
const QString kWindowCaption = QStringLiteral("ТАЛВИК АРХИВ V2.1 2011.04.08");
const QString kErrorBoxTitle = QStringLiteral("talvarc");
const QString kPortBoxTitle = QStringLiteral("talvarc: порт не открыт");
// A message box wraps its text narrowly; the port message holds long paths.
const QString kWideMessageText = QStringLiteral("QLabel#qt_msgbox_label { min-width: 36em; }");

// The diagnostics texts of Timer1.
const QString kRequestsText = QStringLiteral("№ запроса=");
const QString kTimeoutsText = QStringLiteral("Кол.таймаутов=");
const QString kErrorsText = QStringLiteral("Кол.ошибок=");
const QString kLinkFailureText = QStringLiteral("Сбой связи !");
// The job status after Stop ended a running job.
const QString kStoppedText = QStringLiteral("Остановлено");

// First start: the report folder is the operator's to create, so say where.
const QString kNoReportDirTitle = QStringLiteral("talvarc: нет каталога отчетов");
#ifdef _WIN32
// %1 the folder, %2 the folder as typed at the command prompt.
const QString kNoReportDirText = QStringLiteral(
    "Каталог отчетов не найден:\n%1\n\n"
    "Программа его не создает, а без него отчеты не записываются. Создайте его командой\n    mkdir %2\n"
    "и нажмите «Старт»: перезапускать программу не нужно.\n\n"
    "Порт N (№ порта RS232) — это порт COMN Windows (см. «Диспетчер устройств», «Порты (COM и LPT)»).");
#else
const QString kNoReportDirText = QStringLiteral(
    "Каталог отчетов не найден:\n%1\n\n"
    "Программа его не создает, а без него отчеты не записываются. Создайте его командой\n    mkdir -p %2\n"
    "и нажмите «Старт»: перезапускать программу не нужно.\n\n"
    "Порт N (№ порта RS232) — это устройство, на которое указывает ссылка %3, "
    "иначе /dev/ttyS(N-1). Например, USB-адаптер как порт 1:\n    ln -sf /dev/ttyUSB0 %4");
#endif

#ifdef _WIN32
// A path as typed at the command prompt: in double quotes when it holds a blank
// or a character the prompt reads itself.
QString ShellWord(const std::filesystem::path& path) {
  const QString text = QString::fromStdString(path.string());
  const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.isLetterOrNumber() || QStringLiteral("\\:._-").contains(c);
  });
  return plain ? text : QLatin1Char('"') + text + QLatin1Char('"');
}
#else
// A path as typed into a shell: quoted when it holds anything but plain characters.
QString ShellWord(const std::filesystem::path& path) {
  return QString::fromStdString(talvik::ShellWord(path.string()));
}
#endif

// The dial status texts; the last letter of the first two is the Latin c.
const std::string kDialingStatus = "Соединение ~30c";
const std::string kHangingUpStatus = "Разрыв  ~5c ";
const std::string kHungUpStatus = "Завершено";

#ifdef _WIN32
// The faces themselves; Arial is the nearest to "MS Sans Serif" in width.
const QString kSansFont = QStringLiteral("Arial");
const QString kArialFont = QStringLiteral("Arial");
const QString kCourierFont = QStringLiteral("Courier New");
#else
// Metric-compatible with Arial, the nearest to "MS Sans Serif" in width.
const QString kSansFont = QStringLiteral("Liberation Sans");
const QString kArialFont = QStringLiteral("Liberation Sans");   // for Arial
const QString kCourierFont = QStringLiteral("DejaVu Sans Mono");  // for Courier New
#endif

constexpr int kClientWidth = 663;
// A row below the frame for the report viewer's button; the frame and its
// controls keep their places.
constexpr int kReportsRowHeight = 32;
constexpr int kClientHeight = 545 + kReportsRowHeight;
const QString kReportsCaption = QStringLiteral("Отчеты…");
const QString kReportsTip = QStringLiteral("Просмотр, печать, PDF и CSV отчетов");
const QString kReportWrittenTip = QStringLiteral("Записан отчет: %1");
constexpr int kStatusBarHeight = 25;
constexpr int kOffScreenX = 712;
constexpr int kPanelWidths[4] = {90, 110, 90, 50};

QString Shown(const std::string& text) { return QString::fromStdString(text); }
std::string Sent(const QString& text) { return text.toStdString(); }

// Every control is found by a screen reader, and by the tests, under its caption.
template <class W>
W* Named(W* w, const char* name, const QString& caption = {}) {
  w->setObjectName(QString::fromLatin1(name));
  if (!caption.isEmpty()) w->setAccessibleName(caption);
  return w;
}

void SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleName(text);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* label = Named(new QLabel(text, parent), name, text);
  label->setGeometry(x, y, w, h);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* button = Named(new QPushButton(text, parent), name, text);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(false);
  return button;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
  auto* group = Named(new QGroupBox(title, parent), name, title.isEmpty() ? QString::fromLatin1(name) : title);
  group->setGeometry(x, y, w, h);
  return group;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const QString& accessible, int x, int y, int w) {
  auto* box = Named(new QComboBox(parent), name, accessible);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setGeometry(x, y, w, 21);
  box->lineEdit()->setAccessibleName(accessible);
  return box;
}

// The item index as the platform's combo box reports it: -1 once the text
// was typed by hand and no longer is the selected item's.
int ItemIndex(const QComboBox* box) {
  const int i = box->currentIndex();
  return (i >= 0 && box->itemText(i) == box->currentText()) ? i : -1;
}

PcDateTime ToPc(const QDateTime& t) {
  return PcDateTime{t.date().year(), t.date().month(), t.date().day(),
                    t.time().hour(), t.time().minute(), t.time().second()};
}


}  // namespace

// ---------------------------------------------------------------- WindowHost

void WindowHost::ProcessMessages() {
  if (form_.closing_ || form_.stopRequested_) throw JobAborted();
  QCoreApplication::processEvents();
  if (form_.closing_ || form_.stopRequested_) throw JobAborted();
}

void WindowHost::SetProgress(int percent) { form_.progressBar1_->setValue(percent); }
void WindowHost::SetJobStatus(const std::string& text) { SetCaption(form_.label52_, Shown(text)); }
void WindowHost::AppendDebugLine(const std::string& text) { form_.memo1_->appendPlainText(Shown(text)); }
void WindowHost::SetDialStatus(const std::string& text) { SetCaption(form_.label47_, Shown(text)); }
void WindowHost::SetCountText(const std::string& text) { SetCaption(form_.label1_, Shown(text)); }
void WindowHost::SetTimeStampText(const std::string& text) { form_.edit3_->setText(Shown(text)); }
void WindowHost::SetBaseNameText(const std::string& text) { form_.edit2_->setText(Shown(text)); }
void WindowHost::EnableHangUp() { form_.button8_->setEnabled(true); }

void WindowHost::ShowQuantity(Quantity quantity, const std::string& text) {
  if (QLabel* label = form_.quantityLabels_[static_cast<std::size_t>(quantity)]) SetCaption(label, Shown(text));
}

PcDateTime WindowHost::Now() { return ToPc(QDateTime::currentDateTime()); }

PcDateTime WindowHost::PickedDate() {
  return ToPc(QDateTime(form_.dateTimePicker1_->date(), form_.pickerTime_));
}

char WindowHost::DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  const std::string bytes = Sent(point);
  return bytes.size() == 1 ? bytes[0] : '.';
}

// --------------------------------------------------------------------- TForm1

TForm1::TForm1(Options options) : host_(*this), options_(options) {
  if (options_.serial == nullptr) {
#ifdef _WIN32
    auto serial = std::make_unique<WinSerialLibrary>();
    serial->SetPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
#else
    auto serial = std::make_unique<QtSerialLibrary>();
    serial->SetResponsiveWait(true);
#endif
    options_.serial = serial.get();
    ownSerial_ = std::move(serial);
  }
  state_.link.serial = options_.serial;
  state_.link.pump = &host_;

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kWindowCaption);
  setAccessibleName(kWindowCaption);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font(kSansFont);
  font.setPixelSize(11);
  setFont(font);
  resize(kClientWidth, kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }

  BuildControls();
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w->window() == this && w->focusPolicy() != Qt::NoFocus) focusPolicies_.emplace_back(w, w->focusPolicy());
  }
  KeepFocusInSight();
  FormCreate();
}

TForm1::~TForm1() {
  if (!closed_) FormClose();
}

QLabel* TForm1::LabelNumber(int n) const {
  return findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
}

void TForm1::BuildControls() {
  groupBox16_ = MakeGroup(this, "GroupBox16", QString(), 8, 4, 649, 509);
  // The frame's font shows in the group captions; the controls keep the window's.
  setStyleSheet(QStringLiteral("QGroupBox { font-family: '%1'; font-size: 13px; font-weight: bold; color: navy; }")
                    .arg(kArialFont));

  BuildLinkGroup(groupBox16_);
  BuildCurrentGroup(groupBox16_);
  BuildArchiveGroup(groupBox16_);
  BuildGsmGroup(groupBox16_);
  auto* button15 = MakeButton(groupBox16_, "Button15", QStringLiteral("Записать параметры прибора в файл"), 8, 472,
                              625, 25);
  connect(button15, &QPushButton::clicked, this, &TForm1::Button15Click);
  buttonReports_ = MakeButton(this, "ButtonReports", kReportsCaption, 16, 518, 161, 25);
  buttonReports_->setStatusTip(kReportsTip);
  buttonReports_->setToolTip(kReportsTip);
  connect(buttonReports_, &QPushButton::clicked, this, &TForm1::ButtonReportsClick);
  // The settings a Start went with are kept at once, not only at a close
  // the session may never see.
  connect(button13_, &QPushButton::clicked, this, [this] {
    if (options_.rememberLineSettings) SaveLineSettings(LineBoxes());
  });
  BuildOffScreen();
  BuildStatusBar();

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(200);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  timer2_ = new QTimer(this);
  timer2_->setObjectName(QStringLiteral("Timer2"));
  timer2_->setInterval(options_.connectWaitMs);
  timer2_->setTimerType(Qt::PreciseTimer);  // a coarse timer may end the wait early
  connect(timer2_, &QTimer::timeout, this, &TForm1::Timer2Timer);
  timer3_ = new QTimer(this);
  timer3_->setObjectName(QStringLiteral("Timer3"));
  timer3_->setInterval(options_.hangUpWaitMs);
  timer3_->setTimerType(Qt::PreciseTimer);
  connect(timer3_, &QTimer::timeout, this, &TForm1::Timer3Timer);
}

void TForm1::BuildLinkGroup(QWidget* frame) {
  auto* group = MakeGroup(frame, "GroupBox15", QStringLiteral("Параметры связи"), 8, 8, 345, 153);

  const QString speedCaption = QStringLiteral("Скорость обмена :");
  const QString addressCaption = QStringLiteral("Адрес прибора :");
  const QString portCaption = QStringLiteral("№ порта RS232:");
  MakeLabel(group, "SpeedCaption", speedCaption, 8, 24, 118, 16);
  MakeLabel(group, "AddressCaption", addressCaption, 8, 56, 118, 16);
  MakeLabel(group, "PortCaption", portCaption, 8, 88, 118, 16);

  comboBox10_ = MakeCombo(group, "ComboBox10", speedCaption, 128, 22, 120);
  for (const SpeedItem& item : kSpeedList) comboBox10_->addItem(QString::fromLatin1(item.text));
  comboBox10_->setCurrentIndex(kDefaultSpeedIndex);

  comboBox11_ = MakeCombo(group, "ComboBox11", addressCaption, 128, 54, 65);
  for (int i = 0; i <= 255; ++i) comboBox11_->addItem(QString::number(i));
  comboBox11_->setCurrentIndex(0);

  comboBox1_ = MakeCombo(group, "ComboBox1", portCaption, 128, 86, 65);
  const int ports = std::max(kLowestPortCount, HighestComLink(TalvikRoot()));
  const QStringList enumerated = EnumeratedPorts();
  for (int i = 1; i <= ports; ++i) comboBox1_->addItem(PortItemText(i, enumerated));
  comboBox1_->setCurrentIndex(0);
  comboBox1_->setToolTip(SerialDevicesToolTip());
  // The box is narrow: its edit shows the number, the list the whole items.
  ShowPortNumber();
  connect(comboBox1_, &QComboBox::currentIndexChanged, this, &TForm1::ShowPortNumber);
  int widest = 0;
  for (int i = 0; i < comboBox1_->count(); ++i)
    widest = std::max(widest, comboBox1_->fontMetrics().horizontalAdvance(comboBox1_->itemText(i)));
  comboBox1_->view()->setMinimumWidth(widest + 32);

  checkBox2_ = Named(new QCheckBox(QStringLiteral("gsm"), group), "CheckBox2", QStringLiteral("gsm"));
  checkBox2_->setGeometry(204, 88, 50, 17);

  button13_ = MakeButton(group, "Button13", QStringLiteral("Старт"), 256, 20, 81, 27);
  button14_ = MakeButton(group, "Button14", QStringLiteral("Стоп"), 256, 54, 81, 27);
  connect(button13_, &QPushButton::clicked, this, &TForm1::Button13Click);
  connect(button14_, &QPushButton::clicked, this, &TForm1::Button14Click);

  progressBar1_ = Named(new QProgressBar(group), "ProgressBar1", QStringLiteral("ProgressBar1"));
  progressBar1_->setGeometry(8, 120, 329, 17);
  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);
  progressBar1_->setTextVisible(false);

  // The diagnostics texts; Timer1 copies them into the status bar.
  label49_ = MakeLabel(group, "Label49", QStringLiteral("Label49"), 8, 104, 60, 13);
  label50_ = MakeLabel(group, "Label50", QStringLiteral("Label50"), 72, 104, 60, 13);
  label51_ = MakeLabel(group, "Label51", QStringLiteral("Label51"), 136, 104, 60, 13);
  label52_ = MakeLabel(group, "Label52", QStringLiteral("_"), 200, 104, 60, 13);
  for (QLabel* hidden : {label49_, label50_, label51_, label52_}) hidden->setVisible(false);

  // A rich edit with no role, clipped by the group's edge.
  auto* rich = Named(new QTextEdit(group), "RichEdit1", QStringLiteral("RichEdit1"));
  rich->setGeometry(350, 20, 185, 89);
  rich->setPlainText(QStringLiteral("RichEdit1"));
}

void TForm1::BuildCurrentGroup(QWidget* frame) {
  auto* group = MakeGroup(frame, "GroupBox17", QStringLiteral("Текущие значения"), 8, 176, 345, 289);
  auto* button4 = MakeButton(group, "Button4", QStringLiteral("Считать значения"), 16, 28, 313, 33);
  connect(button4, &QPushButton::clicked, this, &TForm1::Button4Click);

  pageControl2_ = Named(new QTabWidget(group), "PageControl2", QStringLiteral("PageControl2"));
  pageControl2_->setGeometry(16, 72, 313, 193);
  pageControl2_->setUsesScrollButtons(true);
  // Twelve short captions: tight tabs, so that most fit the control's width.
  pageControl2_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 2px 4px; }"));

  QFont shapeFont(kCourierFont);
  shapeFont.setPixelSize(11);  // a full group of abnormal flags fits the shape
  shapeFont.setBold(true);

  int sheet = 0;
  int groupNumber = 0;
  for (const TabPage& page : TabPages()) {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet%1").arg(++sheet));
    tab->setAccessibleName(QString::fromUtf8(page.tab));
    pageControl2_->addTab(tab, QString::fromUtf8(page.tab));

    const QString title = QString::fromUtf8(page.group);
    auto* box = new QGroupBox(title, tab);
    box->setObjectName(QStringLiteral("GroupBox%1").arg(++groupNumber));
    box->setAccessibleName(title);
    box->setGeometry(4, 2, 297, 158);

    auto* shape = new QFrame(box);
    shape->setObjectName(QStringLiteral("Shape%1").arg(groupNumber));
    shape->setGeometry(8, 20, 281, page.tab == std::string("D") ? 64 : 128);
    shape->setAutoFillBackground(true);
    QPalette navy = shape->palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    navy.setColor(QPalette::WindowText, QColor(0, 255, 0));
    shape->setPalette(navy);

    int row = 0;
    for (const TabLabel& l : page.labels) {
      const QString name = QStringLiteral("Label%1").arg(l.number);
      auto* label = new QLabel(QString::fromUtf8(l.caption), shape);
      label->setObjectName(name);
      label->setAccessibleName(label->text());
      label->setFont(shapeFont);
      label->setPalette(navy);
      label->setGeometry(6, 6 + row * 30, 272, 18);
      quantityLabels_[static_cast<std::size_t>(l.quantity)] = label;
      ++row;
    }
    if (page.tab == std::string("D")) {
      auto* button6 = MakeButton(box, "Button6", QStringLiteral("Время ПК в прибор"), 8, 96, 281, 28);
      connect(button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    }
  }
  pageControl2_->setCurrentIndex(pageControl2_->count() - 1);
}

void TForm1::BuildArchiveGroup(QWidget* frame) {
  auto* group = MakeGroup(frame, "GroupBox14", QStringLiteral("Архивы теплосчетчика : "), 368, 16, 265, 241);

  auto* panel = Named(new QFrame(group), "Panel1", QStringLiteral("Выбор даты:"));
  panel->setGeometry(16, 28, 233, 80);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* strip = MakeLabel(panel, "Panel2", QStringLiteral("Выбор даты:"), 2, 2, 229, 22);
  strip->setAlignment(Qt::AlignCenter);
  strip->setAutoFillBackground(true);
  QPalette teal = strip->palette();
  teal.setColor(QPalette::Window, QColor(0, 128, 128));
  teal.setColor(QPalette::WindowText, Qt::white);
  strip->setPalette(teal);
  QFont stripFont = strip->font();
  stripFont.setBold(true);
  strip->setFont(stripFont);

  // The base name of the report files, outside the visible part of its panel.
  edit2_ = Named(new QLineEdit(QStringLiteral("Edit2"), panel), "Edit2", QStringLiteral("Edit2"));
  edit2_->setGeometry(240, 48, 121, 21);

  auto* button9 = MakeButton(group, "Button9", QStringLiteral("Часовые"), 16, 120, 233, 30);
  auto* button11 = MakeButton(group, "Button11", QStringLiteral("Суточные"), 16, 158, 233, 30);
  auto* button12 = MakeButton(group, "Button12", QStringLiteral("Месячные"), 16, 196, 233, 30);
  auto* button10 = MakeButton(group, "Button10", QStringLiteral("Button10"), 272, 196, 75, 25);
  connect(button9, &QPushButton::clicked, this, &TForm1::Button9Click);
  connect(button11, &QPushButton::clicked, this, &TForm1::Button11Click);
  connect(button12, &QPushButton::clicked, this, &TForm1::Button12Click);
  connect(button10, &QPushButton::clicked, this, &TForm1::Button10Click);

  // A child of the frame, lying over the panel under its caption.
  dateTimePicker1_ = Named(new QDateEdit(frame), "DateTimePicker1", QStringLiteral("DateTimePicker1"));
  dateTimePicker1_->setGeometry(400, 88, 161, 24);
  dateTimePicker1_->setCalendarPopup(true);
  dateTimePicker1_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  dateTimePicker1_->raise();
  connect(dateTimePicker1_, &QDateEdit::dateChanged, this, &TForm1::DateTimePicker1Change);
}

void TForm1::BuildGsmGroup(QWidget* frame) {
  auto* group = MakeGroup(frame, "GroupBox13", QStringLiteral("GSM связь (CSD):"), 369, 262, 264, 203);
  const QString nodeCaption = QStringLiteral("Узел учета :");
  MakeLabel(group, "Label46", nodeCaption, 16, 24, 232, 16);
  comboBox3_ = MakeCombo(group, "ComboBox3", nodeCaption, 16, 42, 232);
  comboBox3_->setEditText(QStringLiteral("Узел учета"));
  edit1_ = Named(new QLineEdit(QStringLiteral("+79000000000"), group), "Edit1", QStringLiteral("+79000000000"));
  edit1_->setGeometry(16, 72, 232, 21);
  button7_ = MakeButton(group, "Button7", QStringLiteral("Соединится"), 16, 102, 232, 28);
  button8_ = MakeButton(group, "Button8", QStringLiteral("Разорвать связь"), 16, 138, 232, 28);
  label47_ = MakeLabel(group, "Label47", QStringLiteral("Статус:"), 16, 176, 232, 16);

  connect(comboBox3_, &QComboBox::currentIndexChanged, this, &TForm1::ComboBox3Change);
  // Picking the item that is already current moves no index, also after the
  // operator typed over its text: every pick is an activation.
  connect(comboBox3_, &QComboBox::activated, this, &TForm1::ComboBox3Change);
  connect(comboBox3_->lineEdit(), &QLineEdit::textEdited, this, &TForm1::ComboBox3Change);
  connect(button7_, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(button8_, &QPushButton::clicked, this, &TForm1::Button8Click);
}

void TForm1::BuildOffScreen() {
  // Right of the client area: seen only when the operator widens the window.
  auto* button5 = MakeButton(this, "Button5", QStringLiteral("Button5"), kOffScreenX, 8, 75, 25);
  auto* button3 = MakeButton(this, "Button3", QStringLiteral("view_read"), kOffScreenX, 40, 75, 25);
  MakeButton(this, "Button1", QStringLiteral("Пусто"), kOffScreenX, 72, 75, 25);  // its press does nothing
  connect(button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  auto* checkBox1 = Named(new QCheckBox(QStringLiteral("CheckBox1"), this), "CheckBox1", QStringLiteral("CheckBox1"));
  checkBox1->setGeometry(kOffScreenX, 104, 97, 17);

  label1_ = MakeLabel(this, "Label1", QStringLiteral("Label1"), kOffScreenX, 128, 120, 30);
  QFont big = label1_->font();
  big.setPixelSize(24);
  label1_->setFont(big);

  memo1_ = Named(new QPlainTextEdit(this), "Memo1", QStringLiteral("Memo1"));
  memo1_->setGeometry(kOffScreenX, 164, 185, 180);
  memo1_->setPlainText(QStringLiteral("Memo1"));
  auto* memo2 = Named(new QPlainTextEdit(this), "Memo2", QStringLiteral("Memo2"));
  memo2->setGeometry(kOffScreenX, 352, 185, 89);
  memo2->setPlainText(QStringLiteral("Memo2"));

  auto* button2 = MakeButton(this, "Button2", QStringLiteral("Счит парам"), kOffScreenX, 448, 75, 25);
  button2->setVisible(false);
  connect(button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  edit3_ = Named(new QLineEdit(QStringLiteral("Edit3"), this), "Edit3", QStringLiteral("Edit3"));
  edit3_->setGeometry(kOffScreenX, 480, 121, 21);
  edit3_->setVisible(false);
  auto* rich = Named(new QTextEdit(this), "RichEdit2", QStringLiteral("RichEdit2"));
  rich->setGeometry(kOffScreenX + 130, 448, 100, 50);
  rich->setPlainText(QStringLiteral("RichEdit2"));
  rich->setVisible(false);
}

void TForm1::BuildStatusBar() {
  statusBar1_ = Named(new QFrame(this), "StatusBar1", QStringLiteral("StatusBar1"));
  statusBar1_->setGeometry(0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
  int x = 0;
  for (int i = 0; i < 4; ++i) {
    const QString text = QStringLiteral("Статус%1").arg(i + 1);
    auto* panel = new QLabel(text, statusBar1_);
    panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i + 1));
    panel->setAccessibleName(text);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // Our fonts are wider than the original bitmap font: a panel is widened
    // to hold its longest usual text, so the counters stay readable.
    static const QString kWidest[4] = {QStringLiteral("№ запроса=9999999"), QStringLiteral("Кол.таймаутов=99999"),
                                       QStringLiteral("Кол.ошибок=999999"), QString()};
    const int width = std::max(kPanelWidths[i], panel->fontMetrics().horizontalAdvance(kWidest[i]) + 8);
    panel->setGeometry(x, 2, width, kStatusBarHeight - 4);
    x += width + 2;
    panels_[i] = panel;
  }
  StretchLastPanel();
}

// A status bar's last panel takes the rest of the bar, so the job status
// text is readable whatever its length.
void TForm1::StretchLastPanel() {
  QLabel* last = panels_[3];
  if (last == nullptr || statusBar1_ == nullptr) return;
  last->setGeometry(last->x(), last->y(), std::max(kPanelWidths[3], statusBar1_->width() - last->x()), last->height());
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (statusBar1_) statusBar1_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  StretchLastPanel();
  KeepFocusInSight();
}

// The controls right of the client area, and those their own group clips
// (Edit2, Button10), cannot be seen; Tab and then Space would run one unseen.
// A control takes no focus while it, or a parent of it, lies wholly outside
// its parent (the window's client area for the window's own controls);
// widening the window brings the right-hand ones back into the chain.
void TForm1::KeepFocusInSight() {
  const auto outOfSight = [this](const QWidget* w) {
    for (; w != this; w = w->parentWidget()) {
      if (!w->parentWidget()->rect().intersects(w->geometry())) return true;
    }
    return false;
  };
  for (const auto& [widget, policy] : focusPolicies_) widget->setFocusPolicy(outOfSight(widget) ? Qt::NoFocus : policy);
}

// ----------------------------------------------------------- error handling

void TForm1::ShowError(const QString& text) {
  if (closing_) return;  // no message after the window is gone
  QMessageBox box(QMessageBox::Critical, kErrorBoxTitle, text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorMessageBox"));
  box.exec();
}

void TForm1::ShowPortOpenFailure(std::uint8_t port) {
  if (closing_) return;
  PortOpenDiagnosis why = state_.link.serial->OpenFailure(port);
  if (why.failure == PortOpenFailure::kNone) {  // a layer that cannot tell: at least the port and its device
    why.failure = PortOpenFailure::kOther;
    why.mapping = MapSerialPort(port);
  }
  QMessageBox box(QMessageBox::Critical, kPortBoxTitle, QString::fromStdString(PortOpenMessage(why)), QMessageBox::Ok,
                  this);
  box.setObjectName(QStringLiteral("PortOpenBox"));
  box.setStyleSheet(kWideMessageText);  // paths and commands on one line each
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // the commands can be copied
  box.exec();
}

void TForm1::Guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const JobAborted&) {
    // The window is closing or Stop was pressed: the job ends here, quietly.
  } catch (const std::exception& e) {
    // InputError (a number typed wrong), ReportFileError (a file not written).
    ShowError(QString::fromStdString(e.what()));
  }
}

void TForm1::RunJob(const std::function<void()>& job) {
  // The exchanges pump events, so a second job could start inside this one
  // and scramble the one request and response buffer: refuse it.
  if (jobRunning_ || closing_) return;
  jobRunning_ = true;
  const auto reportSizes = ReportSizes();
  Guarded(job);
  jobRunning_ = false;
  if (stopRequested_) {
    stopRequested_ = false;
    ShowStopped();
  }
  ShowWrittenReport(reportSizes);
  if (identificationPending_ && !closing_) {
    identificationPending_ = false;
    QTimer::singleShot(0, this, [this] { StartIdentification(); });
  }
  if (dialPending_ && !closing_) {
    dialPending_ = false;
    QTimer::singleShot(0, this, [this] { Guarded([this] { Dial(pendingPhoneText_); }); });
  }
}

TForm1::ReportSizeList TForm1::ReportSizes() const {
  ReportSizeList sizes;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::filesystem::path path = state_.files.PathOf(static_cast<ReportFile>(i));
    std::error_code ec;
    const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, ec);
    sizes[i] = {path, ec ? 0 : size};
  }
  return sizes;
}

void TForm1::ShowWrittenReport(const ReportSizeList& before) {
  if (closing_) return;
  const ReportSizeList after = ReportSizes();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i].first.empty() || after[i].first != before[i].first || after[i].second <= before[i].second) continue;
    const QString path = QString::fromStdString(after[i].first.string());
    buttonReports_->setStatusTip(kReportWrittenTip.arg(path));
    buttonReports_->setToolTip(kReportWrittenTip.arg(path));
    if (reportViewer_ != nullptr && reportViewer_->isVisible()) {
      reportViewer_->SetCurrentFiles(CurrentReportFiles());
      reportViewer_->ShowFile(after[i].first);
    }
  }
}

std::vector<std::filesystem::path> TForm1::CurrentReportFiles() const {
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < kReportFileEndings.size(); ++i) {
    const std::filesystem::path path = state_.files.PathOf(static_cast<ReportFile>(i));
    if (!path.empty()) files.push_back(path);
  }
  return files;
}

void TForm1::ShowPortNumber() { comboBox1_->lineEdit()->setCursorPosition(0); }

void TForm1::ButtonReportsClick() {
  if (reportViewer_ == nullptr) reportViewer_ = new ReportViewer(state_.files.Directory(), this);
  reportViewer_->SetCurrentFiles(CurrentReportFiles());
  reportViewer_->show();
  reportViewer_->raise();
  reportViewer_->activateWindow();
}

void TForm1::StartIdentification() {
  if (closing_) return;
  if (jobRunning_) {
    identificationPending_ = true;  // runs once the running job ends
    return;
  }
  Button2Click();
}

// ------------------------------------------------------- start-up and close

void TForm1::FormCreate() {
  Guarded([this] {
    // 1. The node directory and the node box.
    LoadNodeDirectory(NodeDirectoryPath(), state_.nodes);
    {
      const QSignalBlocker quiet(comboBox3_);
      for (int n = 1; n <= state_.nodes.count; ++n) comboBox3_->addItem(Shown(state_.nodes.names[n]));
      comboBox3_->setCurrentIndex(-1);
      comboBox3_->setEditText(QStringLiteral("Узел учета"));
    }
    // 2. Today into the date fields and the picker.
    const QDateTime now = QDateTime::currentDateTime();
    pickerTime_ = now.time();
    {
      const QSignalBlocker quiet(dateTimePicker1_);
      dateTimePicker1_->setDate(now.date());
    }
    SelectDate(state_.date, ToPc(now));
    // 3. No identification yet.
    state_.ident.count = 0;
    // 4. Link defaults; the report files closed.
    state_.link.session.expectedResponseLength = 11;
    state_.link.session.receiveReportWord = 200;
    state_.files.Close();
    // 5. Port 1 before anything is chosen. A failure here says nothing: the
    // operator has not chosen this port, and Start opens the chosen one again.
    OpenStartupPort(state_.link);
    // 6. The tables.
    FillParameterTable(state_.parameters);
    state_.divisor = CounterDivisor{};
  });
  button13_->setEnabled(true);
  button14_->setEnabled(false);
  button7_->setEnabled(false);
  button8_->setEnabled(false);
  // 7. A fresh account has no report folder yet. The note must not hold up
  // the window, so it is modeless and shows once the window is up; a window
  // never shown (driven by a program) gets none.
  const std::filesystem::path reports = ReportDirectory();
  std::error_code ec;
  if (!std::filesystem::is_directory(reports, ec)) {
    const std::filesystem::path root = TalvikRoot();
    QTimer::singleShot(0, this, [this, reports, root] {
      if (closing_ || !isVisible()) return;
#ifdef _WIN32
      const QString text = kNoReportDirText.arg(QString::fromStdString(reports.string()), ShellWord(reports));
#else
      const QString text = kNoReportDirText.arg(QString::fromStdString(reports.string()), ShellWord(reports),
                                                QString::fromStdString((root / "comN").string()),
                                                ShellWord(root / "com1"));
#endif
      auto* box = new QMessageBox(QMessageBox::Warning, kNoReportDirTitle, text, QMessageBox::Ok, this);
      box->setObjectName(QStringLiteral("NoReportDirBox"));
      box->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the commands can be copied
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setModal(false);
      box->show();
    });
  }
  // 8. What the operator chose last time, over the defaults.
  if (options_.rememberLineSettings) RestoreLineSettings(LineBoxes());
}

void TForm1::FormClose() {
  closed_ = true;
  if (options_.rememberLineSettings) SaveLineSettings(LineBoxes());
  Guarded([this] {
    CloseLinkPort(state_.link);
    state_.files.Close();
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A running job sees this at its next exchange and ends there.
  closing_ = true;
  timer1_->stop();
  timer2_->stop();
  timer3_->stop();
  if (!closed_) FormClose();
  event->accept();
}

void TForm1::DateTimePicker1Change() {
  Guarded([this] { SelectDate(state_.date, ToPc(QDateTime(dateTimePicker1_->date(), pickerTime_))); });
}

// ---------------------------------------------------------------- Start/Stop

void TForm1::Button13Click() {
  Guarded([this] {
    ZeroCounters(state_.link);
    timer1_->start();
    button14_->setEnabled(true);
    button7_->setEnabled(true);
    button13_->setEnabled(false);
    state_.link.session.deviceAddress = ParseLinkByte(Sent(comboBox11_->currentText()));
    state_.link.session.portNumber = ParseLinkByte(Sent(PortNumberText(comboBox1_->currentText())));
    CloseChosenPort(state_.link);
    const int speedIndex = ItemIndex(comboBox10_);
    host_.AppendDebugLine("speed=" + std::to_string(speedIndex));
    if (!OpenAtSpeedIndex(state_.link, speedIndex)) ShowPortOpenFailure(state_.link.session.portNumber);
    // On a port that did not open the identification fails as values, as every exchange there does.
    if (!checkBox2_->isChecked()) StartIdentification();
  });
}

void TForm1::ShowStopped() {
  if (closing_) return;
  SetCaption(label52_, kStoppedText);
  progressBar1_->setValue(0);
  Timer1Timer();  // the diagnostics timer is off now: show the last counters and the text once
}

void TForm1::Button14Click() {
  // A running job ends at its next exchange instead of going on over the
  // closed port and claiming a result.
  if (jobRunning_) stopRequested_ = true;
  Guarded([this] {
    button13_->setEnabled(true);
    button14_->setEnabled(false);
    timer1_->stop();
    button7_->setEnabled(false);
    button8_->setEnabled(false);
    CloseLinkPort(state_.link);
    state_.files.Close();
  });
}

// -------------------------------------------------------------- diagnostics

void TForm1::Timer1Timer() {
  const LinkCounters& c = state_.link.counters;
  SetCaption(label49_, kRequestsText + QString::number(c.requests));
  SetCaption(label50_, kTimeoutsText + QString::number(c.timeouts));
  SetCaption(label51_, kErrorsText + QString::number(c.errors));
  if (state_.link.session.failureFlag == 1) SetCaption(label49_, kLinkFailureText);
  const QLabel* sources[4] = {label49_, label50_, label51_, label52_};
  for (int i = 0; i < 4; ++i) SetCaption(panels_[i], sources[i]->text());
}

void TForm1::Button3Click() {
  for (const std::string& line : DebugViewLines(state_.link, host_.DecimalSeparator())) host_.AppendDebugLine(line);
}

// --------------------------------------------------------------------- jobs

void TForm1::Button2Click() {
  RunJob([this] {
    RunIdentificationJob(state_.link, state_.values, state_.energyUnit, state_.columns, state_.ident, state_.files,
                         host_);
  });
}

void TForm1::Button4Click() {
  RunJob([this] { RunCurrentValuesJob(state_.link, state_.values, state_.columns, state_.divisor, host_); });
}

void TForm1::Button5Click() {
  RunJob([this] { RunClockReadJob(state_.link, host_); });
}

void TForm1::Button6Click() {
  RunJob([this] { RunClockSetJob(state_.link, host_); });
}

void TForm1::Button9Click() {
  RunJob([this] {
    const PcDateTime picked = host_.PickedDate();
    RunArchiveJob(RunHourlyJob, state_, host_);
    ShowArchiveCharts(ChartArchive::Hourly, picked);
  });
}

void TForm1::Button10Click() {
  RunJob([this] { RunArchiveJob(RunHourlyDump, state_, host_); });
}

void TForm1::Button11Click() {
  RunJob([this] {
    const PcDateTime picked = host_.PickedDate();
    RunArchiveJob(RunDailyJob, state_, host_);
    ShowArchiveCharts(ChartArchive::Daily, picked);
  });
}

void TForm1::Button12Click() {
  RunJob([this] {
    const PcDateTime picked = host_.PickedDate();
    RunArchiveJob(RunMonthlyJob, state_, host_);
    ShowArchiveCharts(ChartArchive::Monthly, picked);
  });
}

void TForm1::ShowArchiveCharts(ChartArchive archive, const PcDateTime& picked) {
  if (closing_) return;
  if (chartView_ == nullptr) chartView_ = new ChartView(this);
  chartView_->ShowCharts(ArchiveCharts(archive, state_.archives, state_.values, state_.energyUnit, state_.columns,
                                       DaysInMonth(picked.year, picked.month), host_.DecimalSeparator()),
                         picked);
  chartView_->show();
  chartView_->raise();
}

void TForm1::Button15Click() {
  RunJob([this] {
    RunParameterReportJob(state_.link, state_.values, state_.parameters, state_.ident, state_.files, host_);
  });
}

// ---------------------------------------------------------------------- GSM

void TForm1::ComboBox3Change() {
  const int slot = ItemIndex(comboBox3_) + 1;
  edit1_->setText(Shown(state_.nodes.phones[static_cast<std::size_t>(slot)]));
}

void TForm1::Button7Click() {
  Guarded([this] { Dial(Sent(edit1_->text())); });
}

void TForm1::Dial(const std::string& phoneText) {
  if (closing_) return;
  if (jobRunning_) {
    pendingPhoneText_ = phoneText;  // the last press wins
    dialPending_ = true;
    return;
  }
  SendDialCommand(state_.link, phoneText);
  if (!timer2_->isActive()) timer2_->start();  // a second dial keeps the first wait
  host_.SetDialStatus(kDialingStatus);
}

void TForm1::Timer2Timer() {
  timer2_->stop();
  StartIdentification();
}

void TForm1::Button8Click() {
  Guarded([this] {
    if (!timer3_->isActive()) timer3_->start();
    SendEscape(state_.link);
    host_.SetDialStatus(kHangingUpStatus);
  });
}

void TForm1::Timer3Timer() {
  Guarded([this] {
    host_.SetDialStatus(kHungUpStatus);
    timer3_->stop();
    SendHangUp(state_.link);
  });
}

}  // namespace talvik
