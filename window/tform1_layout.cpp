// TForm1's controls: made and placed once, by the layout table, and kept in
// sight and in the focus chain as the window is resized.
#include "tform1.h"

#include <QThreadPool>

#include "form_parts.h"
#include "line_factory.h"
#include "qt_tcp_line.h"

namespace talvik {

using namespace form;

TForm1::TForm1(Options options) : host_(*this), options_(options) {
  if (options_.serial == nullptr) {
    auto serial = MakeLine(LineDescription::ComPort(kStartupPort), LineWaiting::kResponsive);
    options_.serial = serial.get();
    ownSerial_ = std::move(serial);
  }
  state_.link.serial = options_.serial;
  state_.link.pump = &host_;
  state_.link.watch = &silentMeter_;
  silentMeter_.onSilent = [this] {
    // The job goes on; its own end text replaces this one.
    SetCaption(label52_, QString::fromUtf8(kSilentMeterText));
    ShowJobStatusPanel();
  };
  silentMeter_.onGoneSilent = [this] { state_.link.session.line.givenUp = true; };  // told when the job ends
  silentMeter_.onSlow = [this](std::int32_t latenessMs) {
    SetCaption(label52_, QString::fromStdString(SlowMeterText(latenessMs)));
    SetCaption(panels_[3], label52_->text());
  };

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kWindowCaption);
  setAccessibleName(kWindowCaption);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font(kSansFont);
  font.setPixelSize(11);
  setFont(font);
  resize(kClientWidth, kClientHeight);
  // Right of the client area stand controls that are never to be seen
  // (Button5, Memo1, ...): the window grows no wider or taller, maximised too.
  setMaximumSize(kClientWidth, kClientHeight);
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
  if (storeThread_) {
    // The store's connection ends on the thread that made it.
    storeThread_->start([this] { store_.reset(); });
    storeThread_->waitForDone();
  }
}

QLabel* TForm1::LabelNumber(int n) const {
  // The search goes through all levels, so it also finds the labels inside the tab pages: 49 looks
  // for "Label49", the first diagnostics label.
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
  // The row below the frame: «Отчеты…», «Сводка за месяц…», the TCP address, «История…».
  buttonReports_ = MakeButton(this, "ButtonReports", kReportsCaption, 16, 518, 120, 25);
  buttonReports_->setStatusTip(kReportsTip);
  buttonReports_->setToolTip(kReportsTip);
  connect(buttonReports_, &QPushButton::clicked, this, &TForm1::ButtonReportsClick);
  buttonSummary_ = MakeButton(this, "ButtonSummary", kSummaryCaption, 142, 518, 150, 25);
  buttonSummary_->setStatusTip(kSummaryTip);
  buttonSummary_->setToolTip(kSummaryTip);
  connect(buttonSummary_, &QPushButton::clicked, this, &TForm1::ButtonSummaryClick);
  BuildTcpLine();
  buttonHistory_ = MakeButton(this, "ButtonHistory", kHistoryCaption, kClientWidth - 16 - 120, 518, 120, 25);
  buttonHistory_->setStatusTip(kHistoryTip);
  buttonHistory_->setToolTip(kHistoryTip);
  connect(buttonHistory_, &QPushButton::clicked, this, &TForm1::ButtonHistoryClick);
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
  // The index is a position in kSpeedList, so a change in the order of that list has to be matched
  // in kDefaultSpeedIndex.
  comboBox10_->setCurrentIndex(kDefaultSpeedIndex);

  comboBox11_ = MakeCombo(group, "ComboBox11", addressCaption, 128, 54, 65);
  // The 256 items run from 0 to 255 in order, so an item's index equals the address it shows.
  for (int i = 0; i <= 255; ++i) comboBox11_->addItem(QString::number(i));
  comboBox11_->setCurrentIndex(0);

  portBox_ = MakeCombo<PortBox>(group, "ComboBox1", portCaption, 128, 86, 65);
  // Both pointers name one box: portBox_ gives access to what PortBox adds, while comboBox1_ is
  // what LineBoxes hands to the saving and restoring of settings.
  comboBox1_ = portBox_;
  // Filled before an index is chosen, since choosing one in an empty box has no effect. FormCreate
  // may later put the remembered port over this first item.
  portBox_->Refill();
  portBox_->setCurrentIndex(0);
  comboBox1_->setToolTip(SerialDevicesToolTip());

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
  // Hidden labels still hold their text, which is all Timer1Timer needs. If nothing has changed
  // label52_ by the first tick, its "_" replaces the fourth panel's starting text.
  for (QLabel* hidden : {label49_, label50_, label51_, label52_}) hidden->setVisible(false);

  // A rich edit with no role, clipped by the group's edge.
  auto* rich = Named(new QTextEdit(group), "RichEdit1", QStringLiteral("RichEdit1"));
  // The group is 345 wide and this edit starts at 350, so no part of it shows and KeepFocusInSight
  // keeps it out of the Tab chain.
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
  // Both numbers are raised before use, so the first page gets TabSheet1 and GroupBox1. Twelve
  // pages end at GroupBox12; a thirteenth would take GroupBox13, the name of the GSM group, and a
  // lookup by that name would become ambiguous.
  for (const TabPage& page : TabPages()) {
    // Made without a parent: addTab hands the page to the tab widget, which then owns it and
    // everything on it.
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
    // On page "D" the shape ends at 20 + 64 = 84, which leaves room for Button6 at 96. On the
    // others it ends at 148, inside the box's 158.
    shape->setGeometry(8, 20, 281, page.tab == std::string("D") ? 64 : 128);
    // A plain frame does not paint its palette background by itself; without this the navy would
    // not show, and the green captions would stand on the group's own colour.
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
      // Rows are 30 apart: the fourth starts at 96 and ends at 114, inside a shape 128 high, while
      // a fifth would start at 126 and be cut off. The 64 high shape of page "D" holds two rows.
      label->setGeometry(6, 6 + row * 30, 272, 18);
      // Indexed by quantity, not by label number. The index is unchecked, so it must stay below
      // kQuantityCount; if two labels name the same quantity the later one is kept, and a quantity
      // with no label stays nullptr.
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
  // These are frame coordinates. The panel's corner lies at 368 + 16 = 384 and 16 + 28 = 44, so
  // the picker sits at 16, 44 within it, below the strip that ends at 24. Moving the group or the
  // panel means moving the picker too.
  dateTimePicker1_->setGeometry(400, 88, 161, 24);
  dateTimePicker1_->setCalendarPopup(true);
  dateTimePicker1_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  dateTimePicker1_->raise();
  // A date set by code fires this as well as one picked by hand, which is why FormCreate blocks
  // the picker's signals while it sets today.
  connect(dateTimePicker1_, &QDateEdit::dateChanged, this, &TForm1::DateTimePicker1Change);
}

void TForm1::BuildGsmGroup(QWidget* frame) {
  auto* group = MakeGroup(frame, "GroupBox13", QStringLiteral("GSM связь (CSD):"), 369, 262, 264, 203);
  const QString nodeCaption = QStringLiteral("Узел учета :");
  MakeLabel(group, "Label46", nodeCaption, 16, 24, 232, 16);
  comboBox3_ = MakeCombo(group, "ComboBox3", nodeCaption, 16, 42, 232);
  // FormCreate puts this text back after adding the nodes, because the first item added to an
  // empty box becomes current and replaces it.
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
  // Picking a different item fires both signals above, so ComboBox3Change runs twice for one pick
  // and has to bear that. textEdited fires for typing only, so a text set with setEditText does
  // not reach the handler this way.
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
  // The identification does not depend on this hidden button being pressed: StartIdentification
  // calls Button2Click directly.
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
    // The metrics use the window's font, which the constructor sets before building the controls.
    // If the text measures 110 and the table says 100, the panel becomes 118 wide and the next one
    // starts 120 further on. The fourth text is empty, so that panel starts from its table width.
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
  SetPanelText(last, last->toolTip().isEmpty() ? last->text() : last->toolTip());  // cut anew to its width
}

// Maximised, the window stays as designed: a window manager or platform that
// gives it the whole screen regardless of its maximum size would show the
// controls right of the client area.
void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMaximized);
      resize(maximumSize().boundedTo(size()));
    });
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  StretchLastPanel();  // its text cut to the width it has on the screen
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bar gets its new width first, because StretchLastPanel measures against it.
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
      // Both rectangles are in the parent's coordinates. Button10 starts at 272 in a group 265
      // wide, so they do not meet and it is out of sight; a control that is partly visible still
      // counts as seen. The walk ends safely only because each listed control has this window
      // above it.
      if (!w->parentWidget()->rect().intersects(w->geometry())) return true;
    }
    return false;
  };
  // The recorded policy is never altered, so this can run on every resize and gives each control
  // back exactly the policy it was made with.
  for (const auto& [widget, policy] : focusPolicies_) widget->setFocusPolicy(outOfSight(widget) ? Qt::NoFocus : policy);
}

}  // namespace talvik
