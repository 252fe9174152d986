#pragma once
// What the parts of TForm1 share inside the window room: the window's texts
// and geometry constants, and the small helpers that make and label its
// controls. Not for use outside window/.
#include <algorithm>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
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
#include "pc_date_time.h"
#include "platform_paths.h"
#include "port_box.h"
#include "port_names.h"
#include "port_open_diagnosis.h"
#include "report_viewer.h"

namespace talvik::form {

// A window of the operator's brought up over the others and given the keyboard.
inline void Present(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// Captions of the window (UTF-8: they are shown, never sent or written).
inline const QString kWindowCaption = QStringLiteral("ТАЛВИК АРХИВ V2.1 2011.04.08");
inline const QString kErrorBoxTitle = QStringLiteral("talvarc");
inline const QString kPortBoxTitle = QStringLiteral("talvarc: порт не открыт");
inline const QString kCopyCommandButton = QStringLiteral("Скопировать команду");

// A message box wraps its text narrowly; the port message holds long paths.
inline const QString kWideMessageText = QStringLiteral("QLabel#qt_msgbox_label { min-width: 36em; }");

// The diagnostics texts of Timer1.
inline const QString kRequestsText = QStringLiteral("№ запроса=");
inline const QString kTimeoutsText = QStringLiteral("Кол.таймаутов=");
inline const QString kErrorsText = QStringLiteral("Кол.ошибок=");
inline const QString kLinkFailureText = QStringLiteral("Сбой связи !");
// The job status after Stop ended a running job.
inline const QString kStoppedText = QStringLiteral("Остановлено");

// First start: say where the report folder belongs; the note offers to create it.
inline const QString kNoReportDirTitle = QStringLiteral("talvarc: нет каталога отчетов");
#ifdef _WIN32
// %1 the folder, %2 the folder as typed at the command prompt.
inline const QString kNoReportDirText = QStringLiteral(
    "Каталог отчетов не найден:\n%1\n\n"
    "Без него отчеты не записываются. Создайте его кнопкой «Создать каталог» или командой\n    mkdir %2\n"
    "и нажмите «Старт»: перезапускать программу не нужно.\n\n"
    "Порт N (№ порта RS232) — это порт COMN Windows (см. «Диспетчер устройств», «Порты (COM и LPT)»).");
#else
inline const QString kNoReportDirText = QStringLiteral(
    "Каталог отчетов не найден:\n%1\n\n"
    "Без него отчеты не записываются. Создайте его кнопкой «Создать каталог» или командой\n    mkdir -p %2\n"
    "и нажмите «Старт»: перезапускать программу не нужно.\n\n"
    "Порт N (№ порта RS232) — это устройство, на которое указывает ссылка %3, "
    "иначе /dev/ttyS(N-1). Например, USB-адаптер как порт 1:\n    ln -sf /dev/ttyUSB0 %4");
#endif

#ifdef _WIN32
// A path as typed at the command prompt: in double quotes when it holds a blank
// or a character the prompt reads itself.
inline QString ShellWord(const std::filesystem::path& path) {
  const QString text = QString::fromStdString(path.string());
  const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.isLetterOrNumber() || QStringLiteral("\\:._-").contains(c);
  });
  return plain ? text : QLatin1Char('"') + text + QLatin1Char('"');
}
#else
// A path as typed into a shell: quoted when it holds anything but plain characters.
inline QString ShellWord(const std::filesystem::path& path) {
  return QString::fromStdString(talvik::ShellWord(path.string()));
}
#endif

// The dial status texts; the last letter of the first two is the Latin c.
inline const std::string kDialingStatus = "Соединение ~30c";
inline const std::string kHangingUpStatus = "Разрыв  ~5c ";
inline const std::string kHungUpStatus = "Завершено";

#ifdef _WIN32
// The faces themselves; Arial is the nearest to "MS Sans Serif" in width.
inline const QString kSansFont = QStringLiteral("Arial");
inline const QString kArialFont = QStringLiteral("Arial");
inline const QString kCourierFont = QStringLiteral("Courier New");
#else
// Metric-compatible with Arial, the nearest to "MS Sans Serif" in width.
inline const QString kSansFont = QStringLiteral("Liberation Sans");
inline const QString kArialFont = QStringLiteral("Liberation Sans");   // for Arial
inline const QString kCourierFont = QStringLiteral("DejaVu Sans Mono");  // for Courier New
#endif

inline constexpr int kClientWidth = 663;
// A row below the frame for the report viewer's button; the frame and its
// controls keep their places.
inline constexpr int kReportsRowHeight = 32;
inline constexpr int kClientHeight = 545 + kReportsRowHeight;
inline const QString kReportsCaption = QStringLiteral("Отчеты…");
inline const QString kReportsTip = QStringLiteral("Просмотр, печать, PDF и CSV отчетов");
inline const QString kReportWrittenTip = QStringLiteral("Записан отчет: %1");
// The TCP line: the port box's item, the address edit beside «Отчеты…».
inline const QString kTcpPortItem = QStringLiteral("TCP");
inline const QString kAddressCaption = QStringLiteral("Адрес:");
inline const QString kAddressPlaceholder = QStringLiteral("192.0.2.15:4001");
inline const QString kAddressTip = QStringLiteral(
    "Адрес преобразователя интерфейсов или GPRS-модема для порта «TCP»: узел:порт, "
    "например 192.0.2.15:4001, meter7.example.net:4001 или [2001:db8::7]:4001");
inline const QString kBadAddressText =
    QStringLiteral("Адрес «%1» не подходит: нужен узел:порт, например 192.0.2.15:4001 (IPv6 — в скобках: [2001:db8::7]:4001)");
inline const QString kConnectingText = QStringLiteral("Соединение с %1…");
inline const QString kConnectedText = QStringLiteral("Соединено с %1");
inline const QString kNotConnectedText = QStringLiteral("Нет соединения с %1");
inline const QString kNoConnectionBoxTitle = QStringLiteral("talvarc: нет соединения");
inline const QString kHistoryCaption = QStringLiteral("История…");
inline const QString kSummaryCaption = QStringLiteral("Сводка за месяц…");
inline const QString kSummaryTip = QStringLiteral("Потребление за месяц по всем приборам базы и кто требует внимания");
inline const QString kHistoryTip = QStringLiteral("Показания из базы: таблица, графики, CSV");
inline constexpr int kStatusBarHeight = 25;
inline constexpr int kOffScreenX = 712;
inline constexpr int kPanelWidths[4] = {90, 110, 90, 50};

inline QString Shown(const std::string& text) { return QString::fromStdString(text); }
inline std::string Sent(const QString& text) { return text.toStdString(); }

// Every control is found by a screen reader, and by the tests, under its caption.
template <class W>
W* Named(W* w, const char* name, const QString& caption = {}) {
  w->setObjectName(QString::fromLatin1(name));
  if (!caption.isEmpty()) w->setAccessibleName(caption);
  return w;
}

inline void SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleName(text);
}

// A status panel holds one line: a longer text (a store's error with the
// driver's own lines) is cut with «…» to the panel's width; the whole text is
// its tool-tip and its accessible name. A panel not on the screen has no
// width to go by yet (a window never shown): it keeps the whole line, and is
// cut when its window shows.
inline void SetPanelText(QLabel* panel, const QString& text) {
  const QString line = text.simplified();
  const QFontMetrics metrics = panel->fontMetrics();
  const int room = panel->contentsRect().width() - metrics.horizontalAdvance(QLatin1Char('x')) - 2 * panel->margin();
  const QString shown = panel->isVisible() ? metrics.elidedText(line, Qt::ElideRight, std::max(room, 0)) : line;
  panel->setText(shown);
  panel->setAccessibleName(line);
  panel->setToolTip(shown == text ? QString() : text);
}

inline QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* label = Named(new QLabel(text, parent), name, text);
  label->setGeometry(x, y, w, h);
  return label;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* button = Named(new QPushButton(text, parent), name, text);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(false);
  return button;
}

inline QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
  auto* group = Named(new QGroupBox(title, parent), name, title.isEmpty() ? QString::fromLatin1(name) : title);
  group->setGeometry(x, y, w, h);
  return group;
}

template <class Box = QComboBox>
Box* MakeCombo(QWidget* parent, const char* name, const QString& accessible, int x, int y, int w) {
  auto* box = Named(new Box(parent), name, accessible);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setGeometry(x, y, w, 21);
  box->lineEdit()->setAccessibleName(accessible);
  return box;
}

// The item index as the platform's combo box reports it: -1 once the text
// was typed by hand and no longer is the selected item's.
inline int ItemIndex(const QComboBox* box) {
  const int i = box->currentIndex();
  return (i >= 0 && box->itemText(i) == box->currentText()) ? i : -1;
}

}  // namespace talvik::form
