// The viewer offscreen: both lists, the decoded text without wrapping, PDF
// and CSV through the save stub, the folder through the URL stub.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>
#include <fstream>

#include "report_test_support.h"
#include "report_viewer.h"

namespace talvik::testing {
namespace {

namespace fs = std::filesystem;

// The order given here is the order line for line that the list of current reports must show:
// _par, _chas, _sut, _mes.
std::vector<fs::path> FilesOf(const ArchiveBench& b) {
  std::vector<fs::path> v;
  for (ReportFile f : {ReportFile::Parameters, ReportFile::Hourly, ReportFile::Daily, ReportFile::Monthly})
    v.push_back(b.files.PathOf(f));
  return v;
}

QStringList Items(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// The folder list is sorted by write time, so the test sets the times itself. Reports written one
// right after another could share a time and leave their order open.
TEST(ReportViewer, ListsTheFilesNewestFirstAndShowsTheChosenOneDecoded) {
  ArchiveBench b;
  WriteArchiveReports(b);
  // An older file of an earlier identification.
  const fs::path old = b.dir / "77D2010_01_01_00_00_par.txt";
  { std::ofstream(old, std::ios::binary) << "\xCF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\r\n"; }  // "Параметр"
  // Two days back puts this file last of the eight, and the click on row 7 below relies on that.
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(48));
  // An hour ahead of the clock, so the monthly report comes first however quickly the four were
  // written.
  fs::last_write_time(b.files.PathOf(ReportFile::Monthly), fs::file_time_type::clock::now() + std::chrono::hours(1));

  ReportViewer viewer(b.dir);
  viewer.SetCurrentFiles(FilesOf(b));
  auto* current = viewer.findChild<QListWidget*>(QStringLiteral("CurrentReports"));
  auto* all = viewer.findChild<QListWidget*>(QStringLiteral("AllReports"));
  ASSERT_TRUE(current && all);
  const QString base = QStringLiteral("1234D2011_04_20_10_00");
  EXPECT_EQ(Items(current), QStringList({base + "_par.txt", base + "_chas.txt", base + "_sut.txt", base + "_mes.txt"}));
  const QStringList everything = Items(all);
  ASSERT_EQ(everything.size(), 8);  // four reports, three CSV copies, the old one
  EXPECT_EQ(everything.front(), base + "_mes.txt");
  EXPECT_EQ(everything.back(), QStringLiteral("77D2010_01_01_00_00_par.txt"));

  // Emits the list's signal directly, as a mouse click would, with no need for a visible window.
  all->itemClicked(all->item(7));
  EXPECT_EQ(viewer.ShownFile(), old);
  viewer.WaitUntilRead();
  EXPECT_EQ(viewer.ShownLines(), QStringList({QStringLiteral("Параметр")}));

  viewer.ShowFile(b.files.PathOf(ReportFile::Hourly));
  viewer.WaitUntilRead();
  auto* text = viewer.findChild<QPlainTextEdit*>(QStringLiteral("ReportText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(text->font().fixedPitch());
  EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Протокол среднечасовых значений за сутки:2011.04.01\n")));
  EXPECT_EQ(current->currentItem()->text(), base + "_chas.txt");
}

TEST(ReportViewer, AHugeFileIsListedAndOnlyItsFirstFourMegabytesAreReadAwayFromTheWindow) {
  ArchiveBench b;
  WriteArchiveReports(b);
  // "Строка NNNNNNNN" and CR LF: 6 + 1 + 8 + 2 bytes in code page 1251, so
  // the 4 MB end in the middle of a line.
  const fs::path big = b.dir / "huge.txt";
  constexpr int kLineBytes = 17;
  // 5242880 / 17 gives 308404 lines, or 5242868 bytes: just under 5 MB, which the notice rounds to
  // 5.0.
  constexpr int kLines = 5 * 1024 * 1024 / kLineBytes;
  {
    std::ofstream out(big, std::ios::binary);
    char line[32];
    for (int i = 0; i < kLines; ++i) {
      // Zero padding to eight digits keeps the lines equally long, so the line count follows from
      // the byte count.
      std::snprintf(line, sizeof line, "\xD1\xF2\xF0\xEE\xEA\xE0 %08d\r\n", i);
      out << line;
    }
  }
  ReportViewer viewer(b.dir);
  auto* all = viewer.findChild<QListWidget*>(QStringLiteral("AllReports"));
  EXPECT_TRUE(Items(all).contains(QStringLiteral("huge.txt")));
  auto* notice = viewer.findChild<QLabel*>(QStringLiteral("ReportNotice"));
  ASSERT_NE(notice, nullptr);

  viewer.ShowFile(big);
  EXPECT_TRUE(viewer.Reading());  // the window went on while the file is read
  viewer.WaitUntilRead();
  // A reference to the viewer's own list, not a copy: its content changes with the next ShowFile,
  // so it is used only before that.
  const QStringList& lines = viewer.ShownLines();
  ASSERT_EQ(lines.size(), 4 * 1024 * 1024 / kLineBytes);  // whole lines within the first 4 MB
  EXPECT_EQ(lines.front(), QStringLiteral("Строка 00000000"));
  // Numbering starts at 0, so the last line shown is 00246722.
  EXPECT_EQ(lines.back(), QStringLiteral("Строка %1").arg(lines.size() - 1, 8, 10, QLatin1Char('0')));
  EXPECT_FALSE(notice->isHidden());
  EXPECT_EQ(notice->text(),
            QStringLiteral("Показаны первые 4 МБ файла из 5.0 МБ: файл слишком велик, чтобы показать его целиком"));

  // A small file after the huge one: the notice must go away again and not linger from the file
  // before.
  viewer.ShowFile(b.files.PathOf(ReportFile::Monthly));
  viewer.WaitUntilRead();
  EXPECT_TRUE(notice->isHidden());
  EXPECT_TRUE(viewer.ShownLines().front().startsWith(QStringLiteral("Протокол среднемесячных")));
}

#ifndef _WIN32
TEST(ReportViewer, AFifoInTheFolderIsNeverOpened) {
  ArchiveBench b;
  WriteArchiveReports(b);
  const fs::path fifo = b.dir / "pipe_par.txt";
  // Stops the test if the pipe could not be made; with no pipe there, the checks below would prove
  // nothing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ReportViewer viewer(b.dir);
  EXPECT_FALSE(Items(viewer.findChild<QListWidget*>(QStringLiteral("AllReports"))).contains(QStringLiteral("pipe_par.txt")));
  // The path goes straight to ShowFile, so leaving the pipe out of the list is not enough: reading
  // has to turn it down as well.
  viewer.ShowFile(fifo);  // an open would wait for a writer for good
  viewer.WaitUntilRead();
  EXPECT_TRUE(viewer.ShownLines().isEmpty());
}
#endif

TEST(ReportViewer, PdfAndCsvGoWhereTheOperatorChoseAndTheFolderOpens) {
  ArchiveBench b;
  WriteArchiveReports(b);
  ReportViewer viewer(b.dir);
  std::vector<QString> asked;
  // Records the suggested name first and then numbers the answer by the count, so the first save
  // goes to out1.pdf and the second to out2.csv.
  viewer.chooseSaveFile = [&](const QString&, const QString& suggested, const QString&) {
    asked.push_back(suggested);
    return QString::fromStdString((b.dir / "out" ).string()) + QString::number(asked.size()) +
           (suggested.endsWith(QStringLiteral(".pdf")) ? QStringLiteral(".pdf") : QStringLiteral(".csv"));
  };
  QUrl opened;
  viewer.openUrl = [&](const QUrl& url) {
    opened = url;
    return true;
  };
  auto* csvButton = viewer.findChild<QPushButton*>(QStringLiteral("CsvButton"));
  ASSERT_NE(csvButton, nullptr);
  EXPECT_FALSE(csvButton->isEnabled());  // nothing shown yet

  viewer.ShowFile(b.files.PathOf(ReportFile::Daily));
  // Checked without WaitUntilRead: the button must follow the choice of file at once, not the
  // arrival of its text.
  EXPECT_TRUE(csvButton->isEnabled());
  viewer.PdfClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].endsWith(QStringLiteral("_sut.pdf")));
  // A missing file has size 0, so this also catches a PDF that was never written.
  EXPECT_GT(QFile(QString::fromStdString((b.dir / "out1.pdf").string())).size(), 1000);
  // click() does nothing on a disabled button, so this step also needs the enabled state checked
  // above.
  viewer.findChild<QPushButton*>(QStringLiteral("CsvButton"))->click();
  ASSERT_EQ(asked.size(), 2u);
  QFile copy(QString::fromStdString((b.dir / "out2.csv").string()));
  QFile original(QString::fromStdString(viewer.ShownCsv().string()));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), original.readAll());

  viewer.ShowFile(b.files.PathOf(ReportFile::Parameters));
  EXPECT_FALSE(csvButton->isEnabled());  // the parameter report has no CSV copy

  viewer.findChild<QPushButton*>(QStringLiteral("OpenFolderButton"))->click();
  EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(b.dir.string())));
}

// The print dialog is modal and holds click() until it is answered, so a timer has to find and
// close it from inside the dialog's event loop.
TEST(ReportViewer, PrintOpensThePlatformDialogWithThePageTurnedForTheReport) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' print dialog is the system's own, not a Qt dialog the test can answer";
#endif
  ArchiveBench b;
  WriteArchiveReports(b);
  ReportViewer viewer(b.dir);
  // The flag is needed beside the orientation: the default is Portrait, so the narrow report would
  // match even if no dialog had appeared.
  struct Seen {
    bool dialog = false;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
  };
  for (const auto& [file, orientation] : {std::pair{ReportFile::Hourly, QPageLayout::Landscape},
                                          std::pair{ReportFile::Parameters, QPageLayout::Portrait}}) {
    // A report whose lines fit a portrait page.
    if (file == ReportFile::Parameters) {
      b.files.WriteLine(file, "Серийный номер     | 1234 |");
      // The line must reach the file before the viewer reads it.
      b.files.Flush(file);
    }
    viewer.ShowFile(b.files.PathOf(file));
    // Fresh for each report, so the second round cannot pass on what the first one saw. Declared
    // before the timer, it also outlives the lambda that refers to it.
    Seen seen;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
      // Ticks before the dialog is up, or after it has closed, find no print dialog and do
      // nothing.
      if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
        seen.dialog = true;
        seen.orientation = dialog->printer()->pageLayout().orientation();
        dialog->reject();  // nothing is printed
      }
    });
    closer.start();
    // No wait for the text before the click: the page must be turned by the report's lines even
    // when they are still being read.
    viewer.findChild<QPushButton*>(QStringLiteral("PrintButton"))->click();
    EXPECT_TRUE(seen.dialog);
    EXPECT_EQ(seen.orientation, orientation);
  }
}

}  // namespace
}  // namespace talvik::testing
