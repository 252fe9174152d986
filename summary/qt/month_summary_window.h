#pragma once
// The window "Сводка за месяц": a month, whether each meter's period ends
// on its reporting day, the summary of every meter of the
// store written into the report folder (with its CSV copy), and the meters
// that need a person listed below; the report itself opens in the report
// viewer for printing or PDF.
#include <QWidget>

#include <filesystem>

#include "reading_store.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace talvik {

class MonthSummaryWindow : public QWidget {
  Q_OBJECT

 public:
  MonthSummaryWindow(const StoreLocation& where, std::filesystem::path reportDirectory, char decimalSeparator,
                     QWidget* parent = nullptr);

  void SelectMonth(int year, int month);
  // Gathers the chosen month from the store and writes the files; the
  // status line says what was written or why not.
  void Make();
  // The report last written, empty before.
  const std::filesystem::path& Written() const { return written_; }

 Q_SIGNALS:
  // «Просмотр и печать…»: the report to show in the viewer.
  void viewRequested(const std::filesystem::path& file);

 private:
  StoreLocation where_;
  std::filesystem::path directory_;
  char separator_;
  std::filesystem::path written_;
  QDateEdit* monthEdit_ = nullptr;
  QCheckBox* reportingDay_ = nullptr;
  QPushButton* makeButton_ = nullptr;
  QPushButton* viewButton_ = nullptr;
  QLabel* status_ = nullptr;
  QPlainTextEdit* attention_ = nullptr;
};

}  // namespace talvik
