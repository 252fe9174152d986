#pragma once
// The chart window "Графики": the archive the last job read, as three
// stacked charts (temperatures, flows, heat) over its hours or days, or the
// monthly record as a small table; with saving as PNG and PDF. One window,
// reused by every archive job.
#include <QString>
#include <QWidget>

#include "calendar.h"
#include "chart_series.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace talvik {

class ChartView : public QWidget {
  Q_OBJECT

 public:
  explicit ChartView(QWidget* parent = nullptr);

  // Replaces what the window shows; picked is the date the job read.
  void ShowCharts(const ArchiveChartData& data, const PcDateTime& picked);
  // What PNG and PDF hold: the heading and the charts (or the table).
  QWidget* Page() const { return page_; }
  bool SavePng(const QString& path);
  bool SavePdf(const QString& path);

 private:
  void AskAndSavePng();
  void AskAndSavePdf();
  void Refused(const QString& path);

  QWidget* page_ = nullptr;
  QVBoxLayout* pageLayout_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* marks_ = nullptr;  // the abnormal hours or days with their flags, for print too
  QWidget* body_ = nullptr;  // rebuilt by every ShowCharts
  QPushButton* pngButton_ = nullptr;
  QPushButton* pdfButton_ = nullptr;
  QString fileStem_;
};

}  // namespace talvik
