/*
 * Lets the user pick a month and turns the readings in the store into a report file with a CSV
 * copy, then shows the outcome and the meters needing attention. Make does the work in one pass on
 * the calling thread: open the store read-only, gather, write, show. Each step that fails puts its
 * reason in the status line and ends the pass. written_ links the two buttons: it holds a path
 * only after a fully successful pass, and viewing is offered only then.
 */
#include "month_summary_window.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "pc_date_time.h"
#include "stored_month.h"

namespace talvik {

namespace {

const QString kTitle = QStringLiteral("Сводка за месяц");
const QString kMonthLabel = QStringLiteral("Месяц:");
const QString kReportingDayCaption = QStringLiteral("По отчетному дню прибора");
const QString kMakeCaption = QStringLiteral("Составить");
const QString kViewCaption = QStringLiteral("Просмотр и печать…");
const QString kAttentionLabel = QStringLiteral("Требуют внимания");
const QString kWritten = QStringLiteral("Сводка записана: %1 (и CSV: %2)");
const QString kIncomplete = QStringLiteral("; у части приборов неполные данные");
const QString kNotWritten = QStringLiteral("Сводка не составлена: %1");
const QString kEmptyStore = QStringLiteral("В базе показаний нет ни одного прибора: сначала считайте архивы.");

QString Shown(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

// Qt::Window keeps this a separate top-level window even when a parent is given. The store is not
// opened here, only its location kept, so each Make reads the store afresh.
MonthSummaryWindow::MonthSummaryWindow(const StoreLocation& where, std::filesystem::path reportDirectory,
                                       char decimalSeparator, QWidget* parent)
    : QWidget(parent, Qt::Window), where_(where), directory_(std::move(reportDirectory)), separator_(decimalSeparator) {
  setObjectName(QStringLiteral("MonthSummaryWindow"));
  setWindowTitle(kTitle);
  resize(760, 420);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(kMonthLabel, this));
  monthEdit_ = new QDateEdit(this);
  monthEdit_->setObjectName(QStringLiteral("SummaryMonth"));
  monthEdit_->setDisplayFormat(QStringLiteral("MM.yyyy"));
  monthEdit_->setAccessibleName(kMonthLabel);
  // The month billed is usually the one just ended.
  const QDate lastMonth = QDate::currentDate().addMonths(-1);
  // Only year and month are used, so the day is pinned to 1: on 15.01.2027 this gives 01.12.2026.
  monthEdit_->setDate(QDate(lastMonth.year(), lastMonth.month(), 1));
  top->addWidget(monthEdit_);
  reportingDay_ = new QCheckBox(kReportingDayCaption, this);
  reportingDay_->setObjectName(QStringLiteral("SummaryReportingDay"));
  reportingDay_->setToolTip(QStringLiteral("Период каждого прибора — до его отчетного дня (параметр 3), как у месячного архива"));
  top->addWidget(reportingDay_);
  makeButton_ = new QPushButton(kMakeCaption, this);
  makeButton_->setObjectName(QStringLiteral("SummaryMake"));
  top->addWidget(makeButton_);
  viewButton_ = new QPushButton(kViewCaption, this);
  viewButton_->setObjectName(QStringLiteral("SummaryView"));
  viewButton_->setEnabled(false);
  top->addWidget(viewButton_);
  top->addStretch(1);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("SummaryStatus"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  attention_ = new QPlainTextEdit(this);
  attention_->setObjectName(QStringLiteral("SummaryAttention"));
  attention_->setReadOnly(true);
  attention_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  attention_->setAccessibleName(kAttentionLabel);

  auto* layout = new QVBoxLayout(this);
  // Hands ownership of the row, created without a parent, to the window's layout.
  layout->addLayout(top);
  layout->addWidget(status_);
  layout->addWidget(attention_, 1);

  connect(makeButton_, &QPushButton::clicked, this, &MonthSummaryWindow::Make);
  connect(viewButton_, &QPushButton::clicked, this, [this] {
    if (!written_.empty()) Q_EMIT viewRequested(written_);
  });
}

// A month outside 1 to 12 makes an invalid QDate, which the edit ignores, keeping the month it
// had.
void MonthSummaryWindow::SelectMonth(int year, int month) { monthEdit_->setDate(QDate(year, month, 1)); }

void MonthSummaryWindow::Make() {
  const QDate month = monthEdit_->date();
  // The previous result is dropped first, so a pass that fails cannot leave an older report on
  // offer.
  written_.clear();
  viewButton_->setEnabled(false);
  attention_->clear();
  ReadingStore store(where_);
  summary::StoredMonth gathered;
  // The opening error goes into the gathered result, so the one check below covers both opening
  // and gathering.
  gathered.error = store.Open(ReadingStore::OpenMode::ReadOnly);
  summary::MonthOptions options;
  options.reportingDay = reportingDay_->isChecked();
  options.now = PcNow();
  options.separator = separator_;
  if (gathered.error.isEmpty()) gathered = summary::GatherMonth(store, month.year(), month.month(), options);
  if (!gathered.error.isEmpty()) {
    status_->setText(kNotWritten.arg(gathered.error));
    return;
  }
  // Checked before writing, so an empty store produces no files.
  if (gathered.meters.empty()) {
    status_->setText(kEmptyStore);
    return;
  }
  const summary::WrittenSummary files =
      summary::WriteSummary(directory_, month.year(), month.month(), gathered.meters, true, separator_);
  // Also taken when only the CSV failed: the text report is then already on disk, but written_
  // stays empty and viewing stays disabled.
  if (!files.error.isEmpty()) {
    status_->setText(kNotWritten.arg(files.error));
    return;
  }
  written_ = files.text;
  viewButton_->setEnabled(true);
  // Both paths go into one arg call, so a "%2" inside the first path is not taken for a
  // placeholder.
  status_->setText(kWritten.arg(Shown(files.text), Shown(files.csv.filename())) +
                   (summary::AnyIncomplete(gathered.meters) ? kIncomplete : QString()));
  attention_->setPlainText(QString::fromStdString(summary::AttentionText(gathered.attention)));
}

}  // namespace talvik
