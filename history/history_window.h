#pragma once
// The window "История показаний": a meter of the store, a kind and a period,
// its stored records as a table (gaps where nothing is stored, failed values
// marked), their charts in the archive chart window, and the CSV of the
// archive copies.
#include <QWidget>

#include <filesystem>
#include <memory>

#include "history_export.h"
#include "reading_store.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace talvik {

class ChartView;

class HistoryWindow : public QWidget {
  Q_OBJECT

 public:
  HistoryWindow(const StoreLocation& where, char decimalSeparator, QWidget* parent = nullptr);
  ~HistoryWindow() override;

  // The store's meters again (a job may have added one), then the table.
  void Refresh();
  // As Refresh, on the picked meter's latest stored day (month, year) of the
  // kind shown; the period stays when the meter has no record of that kind.
  void ShowLatestDay();
  // Why the last job's readings were not stored (the whole text), or empty.
  void ShowStoreProblem(const QString& text);
  // The table of the chosen meter, kind and period.
  void ShowRecords();
  void SelectKind(ArchiveKind kind);
  void SelectPeriod(const QDate& from, const QDate& to);
  // The charts of the period's first day (hourly), first month (daily) or
  // its last stored month (monthly).
  void ShowCharts();
  // The CSV of the table; returns the Russian reason it failed, else empty.
  QString ExportCsv(const std::filesystem::path& file);

  const std::vector<HistorySlot>& Slots() const { return slots_; }
  ChartView* Charts() const { return chartView_; }

 private:
  std::optional<HistoryPeriod> Period(QString* error) const;
  bool FillMeters();
  void FitTable();
  void GoToLatestDay();
  void KindChanged();
  void ExportClicked();

  ReadingStore store_;
  char separator_;
  QComboBox* meterBox_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QDateEdit* fromEdit_ = nullptr;
  QDateEdit* toEdit_ = nullptr;
  QPushButton* showButton_ = nullptr;
  QPushButton* chartsButton_ = nullptr;
  QPushButton* csvButton_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* storeProblem_ = nullptr;
  ChartView* chartView_ = nullptr;
  std::vector<HistorySlot> slots_;
  HistoryHeading heading_;
  std::string serial_;
  std::vector<StoredMeter> meters_;  // as the meter box lists them
  std::optional<HistoryPeriod> period_;
};

}  // namespace talvik
