// Starts the simulated meter as port 1 and the window on it, presses the
// buttons by their form names as an operator would, and saves a picture of
// the window. Without a display it runs on the offscreen platform.
//   talvarc_tour [--shots DIR]   also saves the guide's pictures into DIR: the
//                                window cut from the screen (needs a display:
//                                xvfb-run), the charts of the hourly and
//                                daily jobs, and at the end the window on a
//                                TCP line to the simulated meter as a
//                                serial-device server
//   talvarc_tour [--pdf DIR]     also writes the PDFs of the four report files
//                                into DIR, as the viewer's "PDF…" does
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QStringList>
#include <QPushButton>
#include <QTabWidget>
#include <QComboBox>
#include <QAbstractItemView>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "qt_translations.h"
#include "chart_view.h"
#include "history_window.h"
#include "month_summary_window.h"
#include "metersim_process.h"
#include "platform_paths.h"
#include "report_file_set.h"
#include "report_pdf.h"
#include "report_viewer.h"
#include "tour_kit.h"
#include "tform1.h"

namespace fs = std::filesystem;

namespace {

// What did not work, named in the last line.
std::vector<std::string> failed;
void Failed(int& rc, const std::string& what) {
  rc = 1;
  failed.push_back(what);
}

void Press(talvik::TForm1& form, const char* name) {
  if (!talvik::tour::PressButton(form, name)) return;
  QApplication::processEvents();
  form.Timer1Timer();  // the status bar as it stands after the job
}

// What the window shows there, as the operator reads it.
void Show(talvik::TForm1& form, const char* name) {
  if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name)))
    std::cout << "  " << label->text().trimmed().toStdString() << "\n";
}

// The status bar's four panels on one line, each whole (a panel cuts a long text to its width).
void ShowStatusBar(talvik::TForm1& form) {
  QStringList panels;
  for (const char* name : {"StatusBar1Panel1", "StatusBar1Panel2", "StatusBar1Panel3", "StatusBar1Panel4"})
    if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name))) panels << label->accessibleName();
  std::cout << "  строка состояния: " << panels.join(QStringLiteral(" | ")).toStdString() << "\n";
}

// The screen as the operator sees it, cut to the window's frame.
bool Shoot(QWidget& window, const fs::path& file) {
  QApplication::processEvents();
  const QRect frame = window.frameGeometry();
  const bool saved = QGuiApplication::primaryScreen()
                         ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                         .save(QString::fromStdString(file.string()));
  std::cout << (saved ? "снимок: " : "снимок не сохранен: ") << file.string() << "\n";
  if (!saved) failed.push_back(file.filename().string());
  return saved;
}

// The chart window's page as its "Сохранить PNG…" writes it.
bool SaveCharts(talvik::TForm1& form, const fs::path& file) {
  auto* view = form.findChild<talvik::ChartView*>(QStringLiteral("ChartView"));
  QApplication::processEvents();
  const bool saved = view != nullptr && view->isVisible() && view->SavePng(QString::fromStdString(file.string()));
  std::cout << (saved ? "графики: " : "графики не сохранены: ") << file.string() << "\n";
  if (!saved) failed.push_back(file.filename().string());
  return saved;
}

// The chart window as it stands on the screen, when there is one.
void ShootCharts(talvik::TForm1& form, bool onScreen, const fs::path& file, int& rc) {
  auto* charts = form.findChild<talvik::ChartView*>(QStringLiteral("ChartView"));
  if (charts != nullptr && onScreen && !Shoot(*charts, file)) rc = 1;
}

QWidget* VisibleTopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  return nullptr;
}

// The first hour, as the guide's first chapter shows it: the note about the
// missing report folder, its «Создать каталог», and the port box's list.
void ShootFirstStart(talvik::TForm1& form, const fs::path& shots, bool hadReportFolder, int& rc) {
  if (hadReportFolder) {
    // The note comes only on a first start; the other pictures need it not.
    std::cout << "каталог отчетов " << talvik::ReportDirectory().string()
              << " уже есть: снимков первого запуска нет (для них начните с корня без arc/)\n";
  } else {
    for (int i = 0; i < 50 && VisibleTopLevel("NoReportDirBox") == nullptr; ++i) QTest::qWait(20);
    QWidget* note = VisibleTopLevel("NoReportDirBox");
    if (note == nullptr) Failed(rc, "записка «нет каталога отчетов» не появилась");
    if (note != nullptr && !Shoot(*note, shots / "talvarc-first-start.png")) rc = 1;
    if (note != nullptr) talvik::tour::PressButton(*note, "CreateReportFolder");
    for (int i = 0; i < 50 && VisibleTopLevel("ReportDirCreatedBox") == nullptr; ++i) QTest::qWait(20);
    if (QWidget* done = VisibleTopLevel("ReportDirCreatedBox")) {
      if (!Shoot(*done, shots / "talvarc-folder-created.png")) rc = 1;
      done->close();
    } else {
      Failed(rc, "записка «каталог создан» не появилась");
    }
  }
  if (auto* ports = form.findChild<QComboBox*>(QStringLiteral("ComboBox1"))) {
    ports->showPopup();
    QTest::qWait(200);
    // The list opens below the box, over the window and past its edge: the screen around both.
    QWidget* list = ports->view()->window();
    const QRect area = form.frameGeometry().united(list->frameGeometry());
    const bool saved = QGuiApplication::primaryScreen()
                           ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                           .save(QString::fromStdString((shots / "talvarc-ports.png").string()));
    std::cout << (saved ? "снимок: " : "снимок не сохранен: ") << (shots / "talvarc-ports.png").string() << "\n";
    if (!saved) Failed(rc, "talvarc-ports.png");
    ports->hidePopup();
  }
}

// A store that cannot be written, as the operator meets it: the status bar
// says it in one line, the history window in whole.
void ShootStoreError(const fs::path& shots, const fs::path& root, int& rc) {
  std::ofstream(root / "not-a-folder").put('x');
  qputenv("TALVIK_DB", QByteArray("sqlite:") + QByteArray::fromStdString((root / "not-a-folder" / "t.sqlite").string()));
  talvik::TForm1::Options options;  // on port 1, the tour's simulated meter
  options.storeReadings = true;
  talvik::TForm1 form(options);
  form.show();
  QApplication::processEvents();
  Press(form, "Button13");  // Старт: the identification, not stored
  ShowStatusBar(form);
  if (!Shoot(form, shots / "talvarc-store-error.png")) rc = 1;
  Press(form, "ButtonHistory");
  if (talvik::HistoryWindow* history = form.History()) {
    history->resize(1000, 400);
    QTest::qWait(100);
    if (!Shoot(*history, shots / "talvarc-history-store-error.png")) rc = 1;
    history->close();
  }
  Press(form, "Button14");
  form.close();
  qunsetenv("TALVIK_DB");
  fs::remove(root / "not-a-folder");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path shots;
  fs::path pdfs;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 < argc && option == "--shots") {
      shots = fs::absolute(argv[i + 1]);
    } else if (i + 1 < argc && option == "--pdf") {
      pdfs = fs::absolute(argv[i + 1]);
    } else {
      std::cerr << "usage: talvarc_tour [--shots DIR] [--pdf DIR]\n";
      return 2;
    }
  }
  if (!talvik::tour::PrepareTourEnvironment("talvarc_tour")) return 1;
  const fs::path root = talvik::TalvikRoot();
  // The guide's pictures begin where a new operator does: no report folder yet.
  std::error_code noFolder;
  const bool hadReportFolder = fs::is_directory(talvik::ReportDirectory(), noFolder);
  if (shots.empty()) fs::create_directories(talvik::ReportDirectory());

  QApplication app(argc, argv);
  talvik::LoadQtTranslations(app);  // Qt's own buttons in Russian, as the program shows them
  const bool onScreen = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (!shots.empty() && !onScreen) {
    std::cerr << "--shots needs a display: xvfb-run -a -s \"-screen 0 1024x768x24\" talvarc_tour --shots DIR\n";
    return 2;
  }
  talvik::testing::MeterSimProcess meter({"--link", (root / "com1").string()});
  std::cout << "симулятор прибора: " << meter.DevicePath() << ", порт 1 (ссылка " << (root / "com1").string() << ")\n";

  talvik::TForm1::Options options;
  options.storeReadings = true;  // into the tour's own root
  talvik::TForm1 form(options);
  form.show();
  QApplication::processEvents();
  auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl2"));
  int rc = 0;
  if (!shots.empty()) ShootFirstStart(form, shots, hadReportFolder, rc);

  Press(form, "Button13");  // Старт: opens the line and identifies the meter
  Show(form, "Label52");
  Press(form, "Button4");   // Считать значения
  for (const char* label : {"Label2", "Label6", "Label36", "Label40", "Label41"}) Show(form, label);
  if (pages != nullptr) {
    if (!shots.empty()) {
      pages->setCurrentIndex(0);  // Gn: the flows
      if (!Shoot(form, shots / "talvarc.png")) rc = 1;
    }
    // The abnormal-situation page, whose texts are the longest.
    pages->setCurrentIndex(7);
    const fs::path page = root / "talvarc_tour_hcn.png";
    pages->grab().save(QString::fromStdString(page.string()));
    std::cout << "снимок страницы «HCn»: " << page.string() << "\n";
    pages->setCurrentIndex(pages->count() - 1);  // D: the meter's clock
  }
  Press(form, "Button9");   // Часовые
  if (!shots.empty() && !SaveCharts(form, shots / "talvarc-chart-hourly.png")) rc = 1;
  ShootCharts(form, onScreen, root / "talvarc_charts_screen.png", rc);
  Press(form, "Button11");  // Суточные
  if (!shots.empty() && !SaveCharts(form, shots / "talvarc-chart-daily.png")) rc = 1;
  if (!shots.empty()) {
    // The guide shows the main window here; the chart window comes back with the next job.
    if (auto* charts = form.findChild<talvik::ChartView*>(QStringLiteral("ChartView"))) charts->hide();
    if (!Shoot(form, shots / "talvarc-archives.png")) rc = 1;
  }
  Press(form, "Button12");  // Месячные
  ShootCharts(form, onScreen, root / "talvarc_month_screen.png", rc);
  Press(form, "Button15");  // Записать параметры прибора в файл
  ShowStatusBar(form);

  // The report viewer on the hourly protocol.
  Press(form, "ButtonReports");
  if (auto* viewer = form.findChild<talvik::ReportViewer*>(QStringLiteral("ReportViewer"))) {
    viewer->ShowFile(form.State().files.PathOf(talvik::ReportFile::Hourly));
    viewer->WaitUntilRead();
    viewer->resize(1100, 640);
    QApplication::processEvents();
    const fs::path page = root / "talvarc_tour_reports.png";
    viewer->grab().save(QString::fromStdString(page.string()));
    std::cout << "снимок окна «Отчеты»: " << page.string() << "\n";
    if (!shots.empty() && !Shoot(*viewer, shots / "talvarc-reports.png")) rc = 1;
    // The platform's print dialog, pictured and cancelled: nothing is printed.
    const fs::path printShot = root / "talvarc_tour_print.png";
    QTimer::singleShot(500, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        if (onScreen) Shoot(*dialog, printShot);
        dialog->reject();
      }
    });
    talvik::tour::PressButton(*viewer, "PrintButton");
    viewer->close();
  }
  // The history window as it opens after the jobs: on the day the hourly job read.
  Press(form, "ButtonHistory");
  if (talvik::HistoryWindow* history = form.History()) {
    QApplication::processEvents();
    const fs::path page = root / "talvarc_tour_history.png";
    history->grab().save(QString::fromStdString(page.string()));
    const auto* from = history->findChild<QDateEdit*>(QStringLiteral("HistoryFrom"));
    const auto* summary = history->findChild<QLabel*>(QStringLiteral("HistorySummary"));
    std::cout << "снимок окна «История показаний» (" << (from ? from->date().toString(Qt::ISODate).toStdString() : "")
              << "; " << (summary ? summary->text().section(QLatin1Char('.'), 0, 0).toStdString() : "")
              << "): " << page.string() << "\n";
    if (!shots.empty() && !Shoot(*history, shots / "talvarc-history.png")) rc = 1;
    history->close();
  }
  // The month's summary of the month the daily job read, with its attention list.
  Press(form, "ButtonSummary");
  fs::path summaryReport;
  if (talvik::MonthSummaryWindow* summary = form.Summary()) {
    const QDate day = QDate::currentDate();
    summary->SelectMonth(day.year(), day.month());
    summary->Make();
    summary->resize(900, 360);
    QApplication::processEvents();
    std::cout << "сводка за месяц: " << summary->Written().string() << "\n";
    summaryReport = summary->Written();
    if (summaryReport.empty()) Failed(rc, "сводка за месяц не записана");
    if (!shots.empty() && !Shoot(*summary, shots / "talvarc-summary.png")) rc = 1;
    summary->close();
  }
  if (!pdfs.empty()) {
    fs::create_directories(pdfs);
    std::vector<fs::path> reports;
    for (std::size_t i = 0; i < talvik::kReportFileEndings.size(); ++i)
      reports.push_back(form.State().files.PathOf(static_cast<talvik::ReportFile>(i)));
    if (!summaryReport.empty()) reports.push_back(summaryReport);
    for (const fs::path& report : reports) {
      const fs::path pdf = pdfs / report.filename().replace_extension(".pdf");
      const QString error = talvik::WriteReportPdf(report, pdf);
      std::cout << (error.isEmpty() ? "PDF: " + pdf.string() : "PDF не записан: " + error.toStdString()) << "\n";
      if (!error.isEmpty()) Failed(rc, pdf.filename().string());
    }
  }

  QApplication::processEvents();
  const fs::path shot = root / "talvarc_tour.png";
  form.grab().save(QString::fromStdString(shot.string()));
  std::cout << "снимок окна: " << shot.string() << "\n";
  if (onScreen && !Shoot(form, root / "talvarc_screen.png")) rc = 1;
  std::cout << "файлы отчетов:\n";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(talvik::ReportDirectory())) {
    std::cout << "  " << entry.path().string() << " (" << fs::file_size(entry.path()) << " байт)\n";
    ++files;
  }

  // For the guide: the same meter behind a serial-device server on
  // 127.0.0.1, «TCP» and «Адрес:» (a second identification, so a second
  // set of report files: only with --shots).
  if (!shots.empty()) {
    talvik::testing::MeterSimProcess server({"--tcp-listen", "0"});
    Press(form, "Button14");  // Стоп
    auto* ports = form.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* address = form.findChild<QLineEdit*>(QStringLiteral("EditAddress"));
    if (ports != nullptr && address != nullptr) {
      ports->setCurrentIndex(ports->findText(QStringLiteral("TCP")));
      address->setText(QString::fromStdString(server.TcpAddress()));
      Press(form, "Button13");  // Старт: connects, then identifies the meter
      Press(form, "Button4");   // Считать значения
      Show(form, "Label52");
      // The main window alone, on top of the chart window of the archive jobs.
      if (auto* charts = form.findChild<talvik::ChartView*>(QStringLiteral("ChartView"))) charts->hide();
      form.raise();
      form.activateWindow();
      if (!Shoot(form, shots / "talvarc-tcp.png")) rc = 1;
    } else {
      Failed(rc, "нет поля порта или адреса");
    }
    // Maximised, the window keeps its designed size.
    form.showMaximized();
    QTest::qWait(300);
    if (!Shoot(form, shots / "talvarc-maximised.png")) rc = 1;
    form.showNormal();
  }

  Press(form, "Button14");  // Стоп
  form.close();
  if (!shots.empty()) ShootStoreError(shots, root, rc);
  if (!failed.empty()) {
    std::cout << "не получилось:";
    for (const std::string& f : failed) std::cout << "\n  " << f;
    std::cout << "\n";
  }
  std::cout << (rc == 0 ? "Готово: " : "Готово с ошибками: ")
            << "окно прошло идентификацию, текущие значения, три архива, параметры прибора и сводку за месяц на симуляторе; "
            << files << " файлов отчетов в " << talvik::ReportDirectory().string() << ", снимки в " << root.string()
            << "\n";
  return rc;
}
