#pragma once
// The window "Отчеты": the report files of the current identification and
// every file of the report folder (newest first), the chosen one shown in
// a fixed-pitch font without wrapping; print, PDF, the CSV copy and the
// folder in the platform's file manager.
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "report_text.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace talvik {

class ReportViewer : public QWidget {
  Q_OBJECT

 public:
  // directory: the report folder (arc/).
  explicit ReportViewer(std::filesystem::path directory, QWidget* parent = nullptr);

  // The report files of the current identification, in file order.
  void SetCurrentFiles(const std::vector<std::filesystem::path>& files);
  // Rereads both lists, keeping the file shown.
  void Refresh();
  // Refreshes the lists and shows the file.
  void ShowFile(const std::filesystem::path& file);

  const std::filesystem::path& ShownFile() const { return shown_; }
  // The lines of the shown file once read; the file is read off the
  // window's thread, so they come a moment after the file is chosen.
  const QStringList& ShownLines() const { return lines_; }
  bool Reading() const;
  // Holds the caller until the shown file is read (at most 4 MB): printing
  // needs its lines.
  void WaitUntilRead();
  // The CSV copy beside the shown file, empty when it has none.
  std::filesystem::path ShownCsv() const;

  // What the buttons ask of the platform; tests put their own in.
  std::function<bool(const QUrl&)> openUrl;
  // title, suggested file, filter: the chosen file or empty.
  std::function<QString(const QString&, const QString&, const QString&)> chooseSaveFile;

  void PrintClick();
  void PdfClick();
  void CsvClick();
  void OpenFolderClick();

 private:
  void Chosen(QListWidgetItem* item);
  void Show(const std::filesystem::path& file);
  void TextRead();
  void Fail(const QString& text);
  void UpdateButtons();

  std::filesystem::path directory_;
  std::vector<std::filesystem::path> current_;
  std::filesystem::path shown_;
  QStringList lines_;
  QListWidget* currentList_ = nullptr;
  QListWidget* allList_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QLabel* notice_ = nullptr;  // above the text when it was cut
  bool reading_ = false;
  QFutureWatcher<ReportText>* watcher_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* pdf_ = nullptr;
  QPushButton* csv_ = nullptr;
};

}  // namespace talvik
