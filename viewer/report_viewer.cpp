/*
 * Shows report files in a window with two lists, a read-only text and buttons for printing, PDF,
 * CSV and the folder. The path in shown_ is the state that the rest follows: a click or ShowFile
 * sets it, Show starts a read on a pool thread, and TextRead puts the result into the widgets and
 * into lines_. Until that happens lines_ still belongs to the previous file, so code that needs
 * the new lines calls WaitUntilRead first. Refresh rebuilds the lists from disk and reads the
 * shown file again.
 */
#include "report_viewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPromise>
#include <QPushButton>
#include <QSplitter>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "report_pdf.h"

namespace talvik {

namespace fs = std::filesystem;

namespace {

const QString kTitle = QStringLiteral("Отчеты");
const QString kCurrentCaption = QStringLiteral("Отчеты текущей идентификации:");
const QString kAllCaption = QStringLiteral("Все файлы каталога отчетов (новые сверху):");
const QString kPrintCaption = QStringLiteral("Печать…");
const QString kPdfCaption = QStringLiteral("PDF…");
const QString kCsvCaption = QStringLiteral("CSV…");
const QString kFolderCaption = QStringLiteral("Открыть папку");
const QString kPdfTitle = QStringLiteral("Сохранить отчет как PDF");
const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");
const QString kCsvTitle = QStringLiteral("Сохранить таблицу CSV");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kCannotCopy = QStringLiteral("Не удалось записать файл %1");
const QString kCannotOpenFolder = QStringLiteral("Не удалось открыть каталог %1");
const QString kErrorTitle = QStringLiteral("Отчеты");
const QString kFixedFont = QStringLiteral("DejaVu Sans Mono");
constexpr int kPathRole = Qt::UserRole;

QString Name(const fs::path& p) { return QString::fromStdString(p.string()); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAccessibleName(caption);
  b->setAutoDefault(false);
  return b;
}

// The row shows only the file name; the full path goes into the item's data, where Chosen and
// Refresh find it again.
QListWidgetItem* AddFile(QListWidget* list, const fs::path& file) {
  auto* item = new QListWidgetItem(QString::fromStdString(file.filename().string()), list);
  item->setData(kPathRole, Name(file));
  item->setToolTip(Name(file));
  return item;
}

}  // namespace

ReportViewer::ReportViewer(fs::path directory, QWidget* parent)
    : QWidget(parent, Qt::Window), directory_(std::move(directory)) {
  setObjectName(QStringLiteral("ReportViewer"));
  setWindowTitle(kTitle);
  setAccessibleName(kTitle);
  // Opening the folder and asking for a target go through these two callables. chooseSaveFile
  // returns an empty string when the dialog is cancelled, and the click handlers then do nothing.
  openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  chooseSaveFile = [this](const QString& title, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(this, title, suggested, filter);
  };

  auto* lists = new QWidget;
  auto* left = new QVBoxLayout(lists);
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(new QLabel(kCurrentCaption));
  currentList_ = new QListWidget;
  currentList_->setObjectName(QStringLiteral("CurrentReports"));
  currentList_->setAccessibleName(kCurrentCaption);
  left->addWidget(currentList_, 1);
  left->addWidget(new QLabel(kAllCaption));
  allList_ = new QListWidget;
  allList_->setObjectName(QStringLiteral("AllReports"));
  allList_->setAccessibleName(kAllCaption);
  left->addWidget(allList_, 3);

  text_ = new QPlainTextEdit;
  text_->setObjectName(QStringLiteral("ReportText"));
  text_->setAccessibleName(kTitle);
  text_->setReadOnly(true);
  // Wrapped lines would break the columns of the reports, so wide ones scroll sideways.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed(kFixedFont);
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  fixed.setPixelSize(12);
  text_->setFont(fixed);

  notice_ = new QLabel;
  notice_->setObjectName(QStringLiteral("ReportNotice"));
  notice_->setWordWrap(true);
  notice_->hide();
  auto* shown = new QWidget;
  auto* right = new QVBoxLayout(shown);
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(notice_);
  right->addWidget(text_, 1);
  watcher_ = new QFutureWatcher<ReportText>(this);
  // The watcher lives in the window's thread and signals there, so TextRead may touch the widgets
  // although the file is read elsewhere.
  connect(watcher_, &QFutureWatcherBase::finished, this, &ReportViewer::TextRead);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(lists);
  splitter->addWidget(shown);
  // Extra width goes to the text; the lists keep theirs. The sizes below add up to the initial
  // window width, 260 + 740 = 1000.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 740});

  print_ = MakeButton(this, "PrintButton", kPrintCaption);
  pdf_ = MakeButton(this, "PdfButton", kPdfCaption);
  csv_ = MakeButton(this, "CsvButton", kCsvCaption);
  auto* folder = MakeButton(this, "OpenFolderButton", kFolderCaption);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {print_, pdf_, csv_, folder}) buttons->addWidget(b);
  buttons->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addLayout(buttons);
  resize(1000, 600);

  connect(currentList_, &QListWidget::itemClicked, this, &ReportViewer::Chosen);
  connect(allList_, &QListWidget::itemClicked, this, &ReportViewer::Chosen);
  connect(print_, &QPushButton::clicked, this, &ReportViewer::PrintClick);
  connect(pdf_, &QPushButton::clicked, this, &ReportViewer::PdfClick);
  connect(csv_, &QPushButton::clicked, this, &ReportViewer::CsvClick);
  connect(folder, &QPushButton::clicked, this, &ReportViewer::OpenFolderClick);
  // Comes last because it fills the lists and sets the buttons created above.
  Refresh();
}

void ReportViewer::SetCurrentFiles(const std::vector<fs::path>& files) {
  current_ = files;
  Refresh();
}

// Rebuilds both lists, selects the shown file's row again and restarts its read. File system
// errors go into ec rather than being thrown: a missing directory simply leaves the lower list
// empty.
void ReportViewer::Refresh() {
  std::error_code ec;
  currentList_->clear();
  for (const fs::path& f : current_) {
    // Files that do not exist yet are left out; a later Refresh picks them up, as current_ keeps
    // their paths.
    if (fs::is_regular_file(f, ec)) AddFile(currentList_, f);
  }
  struct Entry {
    fs::path path;
    fs::file_time_type time;
  };
  std::vector<Entry> entries;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) entries.push_back({it->path(), it->last_write_time(ec)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Newest first; files with the same time are ordered by name, so the list does not change
    // order between refreshes.
    return a.time != b.time ? a.time > b.time : a.path.filename() < b.path.filename();
  });
  allList_->clear();
  for (const Entry& e : entries) AddFile(allList_, e.path);
  for (QListWidget* list : {currentList_, allList_}) {
    for (int i = 0; i < list->count(); ++i) {
      // Selecting a row from code does not emit itemClicked, so Chosen does not run and the file
      // is read just once, below.
      if (!shown_.empty() && list->item(i)->data(kPathRole).toString() == Name(shown_)) list->setCurrentRow(i);
    }
  }
  if (!shown_.empty()) Show(shown_);  // the file may have grown
  UpdateButtons();
}

void ReportViewer::ShowFile(const fs::path& file) {
  // Set before Refresh, which selects and reads whatever shown_ names. A file in neither list is
  // still read, only without a selected row.
  shown_ = file;
  Refresh();
}

void ReportViewer::Chosen(QListWidgetItem* item) {
  if (item == nullptr) return;
  shown_ = item->data(kPathRole).toString().toStdString();
  Show(shown_);
  UpdateButtons();
}

// Returns before the text is there: the title changes at once, while the old text and lines_ stay
// until TextRead.
void ReportViewer::Show(const fs::path& file) {
  setWindowTitle(kTitle + QStringLiteral(" — ") + QString::fromStdString(file.filename().string()));
  // Read away from the window's thread; only the latest read is shown.
  const auto promise = std::make_shared<QPromise<ReportText>>();
  reading_ = true;
  // The lambda holds its own copy of the path and a share of the promise, so it does not depend on
  // this call or on a later choice of file.
  QThreadPool::globalInstance()->start([promise, file] {
    promise->start();
    promise->addResult(ReadReportText(file));
    promise->finish();
  });
  // Replaces the future watched before. If A is still being read when B is chosen, A's result is
  // dropped even if it arrives after B's.
  watcher_->setFuture(promise->future());
}

void ReportViewer::TextRead() {
  // The watcher follows the latest read only.
  const QFuture<ReportText> latest = watcher_->future();
  // Without a finished result the old text stays and reading_ remains set.
  if (!latest.isFinished() || latest.resultCount() == 0) return;
  const ReportText text = latest.result();
  reading_ = false;
  lines_ = text.lines;
  text_->setPlainText(lines_.join(QLatin1Char('\n')));
  notice_->setText(CutNotice(text));
  notice_->setVisible(text.cut);
}

bool ReportViewer::Reading() const { return reading_; }

// Blocks the window's thread until the current read ends. TextRead is called directly because the
// watcher's signal needs the event loop; when that signal arrives later, it only sets the same
// text again.
void ReportViewer::WaitUntilRead() {
  if (!reading_) return;
  watcher_->waitForFinished();
  TextRead();
}

// The CSV copy is found by name: for "a.txt" it is "a.csv" in the same directory. The result is
// empty when nothing is shown, when the shown file is itself a CSV, or when there is no such file.
fs::path ReportViewer::ShownCsv() const {
  if (shown_.empty() || shown_.extension() == ".csv") return {};
  fs::path csv = shown_;
  csv.replace_extension(".csv");
  std::error_code ec;
  return fs::is_regular_file(csv, ec) ? csv : fs::path();
}

void ReportViewer::UpdateButtons() {
  const bool any = !shown_.empty();
  print_->setEnabled(any);
  pdf_->setEnabled(any);
  // Looks on disk, so the button follows a CSV copy that appears or goes only at the next Refresh
  // or choice.
  csv_->setEnabled(!ShownCsv().empty());
}

void ReportViewer::Fail(const QString& text) {
  QMessageBox box(QMessageBox::Critical, kErrorTitle, text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ReportErrorBox"));
  box.exec();
}

void ReportViewer::PrintClick() {
  if (shown_.empty()) return;
  WaitUntilRead();  // the lines of this file, not of the one before
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so it starts with the orientation that suits these lines;
  // PaintReport then uses the layout as the dialog left it.
  SetUpReportPage(printer, lines_);
  printer.setDocName(QString::fromStdString(shown_.filename().string()));
  QPrintDialog dialog(&printer, this);
  dialog.setObjectName(QStringLiteral("ReportPrintDialog"));
  if (dialog.exec() == QDialog::Accepted) PaintReport(printer, lines_);
}

void ReportViewer::PdfClick() {
  if (shown_.empty()) return;
  fs::path suggested = shown_;
  suggested.replace_extension(".pdf");
  const QString target = chooseSaveFile(kPdfTitle, Name(suggested), kPdfFilter);
  if (target.isEmpty()) return;
  // Reads the report from disk again, so unlike printing it need not wait for the text in the
  // window.
  const QString error = WriteReportPdf(shown_, target.toStdString());
  if (!error.isEmpty()) Fail(error);
}

void ReportViewer::CsvClick() {
  const fs::path csv = ShownCsv();
  if (csv.empty()) return;
  const QString target = chooseSaveFile(kCsvTitle, QDir::home().filePath(QString::fromStdString(csv.filename().string())),
                                        kCsvFilter);
  // Choosing the source itself must end here: the removal below would delete the very file to be
  // copied.
  if (target.isEmpty() || target == Name(csv)) return;
  // QFile::copy does not overwrite, so an existing target has to go first.
  if (QFile::exists(target)) QFile::remove(target);  // the dialog asked before overwriting
  if (!QFile::copy(Name(csv), target)) Fail(kCannotCopy.arg(target));
}

void ReportViewer::OpenFolderClick() {
  if (!openUrl(QUrl::fromLocalFile(Name(directory_)))) Fail(kCannotOpenFolder.arg(Name(directory_)));
}

}  // namespace talvik
