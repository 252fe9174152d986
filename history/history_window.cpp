/*
 * Lets the user pick a meter, a record kind and a period, and shows the matching stored records as
 * a table with one row per slot of the period. The buttons, a newly picked meter and the public
 * calls lead to ShowRecords, which reads the store and keeps what it found in serial_, period_,
 * heading_ and slots_. ShowCharts and ExportCsv work from those members and call ShowRecords only
 * when they lack them, so they follow the table last shown and not selectors changed since.
 * FillMeters alone fills meters_, so Refresh or ShowLatestDay must run before any record can be
 * shown.
 */
#include "history_window.h"

#include <algorithm>

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "chart_series.h"
#include "archive_plans.h"
#include "chart_view.h"

namespace talvik {

namespace {

const QString kTitle = QStringLiteral("История показаний");
const QString kMeterLabel = QStringLiteral("Прибор:");
const QString kKindLabel = QStringLiteral("Записи:");
const QString kFromLabel = QStringLiteral("с");
const QString kToLabel = QStringLiteral("по");
const QString kShowCaption = QStringLiteral("Показать");
const QString kChartsCaption = QStringLiteral("Графики…");
const QString kCsvCaption = QStringLiteral("В CSV…");
const QString kReadAtColumn = QStringLiteral("Считано");
const QString kAbnormalColumn = QStringLiteral("НС");
const QString kFailedTip = QStringLiteral("Обмен не удался: значения нет");
const QString kNoMeters = QStringLiteral("В базе нет ни одного прибора: показания появятся после первого чтения.");
// ShowRecords fills the places in this order: slots with a record, all slots, slots without one,
// failed values, the store's description.
const QString kSummary = QStringLiteral("Записей: %1 из %2, нет в базе: %3, несчитанных значений: %4. База: %5");
const QString kStoreProblem = QStringLiteral("Последнее задание: %1");
const QString kCsvDialogTitle = QStringLiteral("Сохранить историю в CSV");
const QString kCsvFilter = QStringLiteral("Таблицы CSV (*.csv)");
const QString kCsvFailed = QStringLiteral("Файл %1 не записан: %2");
const QColor kGapColour(0xe4, 0xe4, 0xe4);
const QColor kFailedColour(0xf6, 0xd5, 0xd5);

// One choice of the kind box. The date edits show displayFormat, while periodFormat writes the
// same date for ParseHistoryPeriod: for a daily period, 15 March 2024 is shown as 03.2024 and
// passed on as 2024-03.
struct KindRow {
  ArchiveKind kind;
  const char* caption;
  const char* firstColumn;
  const char* displayFormat;
  const char* periodFormat;
};
// A row's place here is its index in the kind box, which the constructor fills by walking this
// table; every lookup by currentIndex() relies on that.
constexpr KindRow kKindRows[] = {
    {ArchiveKind::Hourly, "часовые (дни)", "Час", "dd.MM.yyyy", "yyyy-MM-dd"},
    {ArchiveKind::Daily, "суточные (месяцы)", "Сут", "MM.yyyy", "yyyy-MM"},
    {ArchiveKind::Monthly, "месячные (годы)", "Мес", "yyyy", "yyyy"},
};

QString U(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The meter box stays empty here, as the store is first read by FillMeters. The widgets are
// children of this window, so Qt deletes them and the raw pointers own nothing. Qt::Window makes
// it a window of its own even when it has a parent.
HistoryWindow::HistoryWindow(const StoreLocation& where, char decimalSeparator, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(where), separator_(decimalSeparator) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setWindowTitle(kTitle);
  resize(1180, 620);
  auto* top = new QHBoxLayout;
  const auto label = [&](const QString& text) { top->addWidget(new QLabel(text, this)); };
  label(kMeterLabel);
  meterBox_ = new QComboBox(this);
  meterBox_->setObjectName(QStringLiteral("HistoryMeter"));
  meterBox_->setMinimumWidth(220);
  top->addWidget(meterBox_);
  label(kKindLabel);
  kindBox_ = new QComboBox(this);
  kindBox_->setObjectName(QStringLiteral("HistoryKind"));
  for (const KindRow& k : kKindRows) kindBox_->addItem(QString::fromUtf8(k.caption));
  top->addWidget(kindBox_);
  label(kFromLabel);
  fromEdit_ = new QDateEdit(this);
  fromEdit_->setObjectName(QStringLiteral("HistoryFrom"));
  fromEdit_->setCalendarPopup(true);
  top->addWidget(fromEdit_);
  label(kToLabel);
  toEdit_ = new QDateEdit(this);
  toEdit_->setObjectName(QStringLiteral("HistoryTo"));
  toEdit_->setCalendarPopup(true);
  top->addWidget(toEdit_);
  const QDate today = QDate::currentDate();
  fromEdit_->setDate(today.addDays(-1));
  toEdit_->setDate(today.addDays(-1));
  showButton_ = new QPushButton(kShowCaption, this);
  showButton_->setObjectName(QStringLiteral("HistoryShow"));
  chartsButton_ = new QPushButton(kChartsCaption, this);
  chartsButton_->setObjectName(QStringLiteral("HistoryCharts"));
  csvButton_ = new QPushButton(kCsvCaption, this);
  csvButton_->setObjectName(QStringLiteral("HistoryCsv"));
  top->addWidget(showButton_);
  top->addWidget(chartsButton_);
  top->addWidget(csvButton_);
  top->addStretch(1);

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("HistoryTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(22);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("HistorySummary"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  storeProblem_ = new QLabel(this);
  storeProblem_->setObjectName(QStringLiteral("HistoryStoreProblem"));
  storeProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A label left to detect the format itself would render a text that looks like markup as rich
  // text.
  storeProblem_->setTextFormat(Qt::PlainText);
  storeProblem_->setWordWrap(true);
  storeProblem_->setStyleSheet(QStringLiteral("color: #a00000;"));
  storeProblem_->setVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addWidget(storeProblem_);
  layout->addWidget(summary_);

  // Connected after the box was filled, so the index change made by the first item called nothing;
  // that is why the constructor ends with a KindChanged() of its own. A new kind alters only how
  // the dates look, and the table waits for the show button.
  connect(kindBox_, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
  connect(showButton_, &QPushButton::clicked, this, [this] { ShowRecords(); });
  // A meter picked: its latest stored day.
  connect(meterBox_, &QComboBox::currentIndexChanged, this, [this] {
    // The period has to move first, since ShowRecords reads it from the date edits. When the meter
    // has no record of this kind, the dates stay as they were.
    GoToLatestDay();
    ShowRecords();
  });
  connect(chartsButton_, &QPushButton::clicked, this, [this] { ShowCharts(); });
  connect(csvButton_, &QPushButton::clicked, this, [this] { ExportClicked(); });
  KindChanged();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::KindChanged() {
  // currentIndex() is -1 when nothing is selected; the first row then serves instead of an index
  // before the array.
  const KindRow& k = kKindRows[std::max(0, kindBox_->currentIndex())];
  fromEdit_->setDisplayFormat(QString::fromLatin1(k.displayFormat));
  toEdit_->setDisplayFormat(QString::fromLatin1(k.displayFormat));
}

void HistoryWindow::Refresh() {
  if (FillMeters()) ShowRecords();
}

void HistoryWindow::ShowLatestDay() {
  if (!FillMeters()) return;
  GoToLatestDay();
  ShowRecords();
}

// The text has a label of its own, so it outlives ShowRecords, which rewrites the summary each
// time it gets as far as a result or an error.
void HistoryWindow::ShowStoreProblem(const QString& text) {
  storeProblem_->setText(text.isEmpty() ? QString() : kStoreProblem.arg(text));
  storeProblem_->setVisible(!text.isEmpty());
}

// The newest record of the meter and kind: looked for in the last month,
// then the last year, then in all the store holds, so that a usual store
// reads only a month of it.
void HistoryWindow::GoToLatestDay() {
  // The meter is found by the id kept as the item's data, not by its position or text.
  const qlonglong id = meterBox_->currentData().toLongLong();
  const auto meter = std::find_if(meters_.begin(), meters_.end(), [id](const StoredMeter& m) { return m.id == id; });
  if (meter == meters_.end()) return;
  const ArchiveKind kind = kKindRows[std::max(0, kindBox_->currentIndex())].kind;
  const QDate until = QDate::currentDate().addDays(1);  // a meter's clock a little ahead of the PC's
  const auto stampOf = [](const QDate& d, int hour) { return RecordStamp{d.year(), d.month(), d.day(), hour}; };
  // Only the lower end moves between passes. On 10 May 2024 until is 11 May, so the passes start
  // at 9 April 2024, 10 May 2023 and 1 January 1990. The upper end lies a century ahead in each,
  // so a record stamped by a clock that runs far ahead is found as well.
  for (const QDate& since : {until.addDays(-32), until.addDays(-367), QDate(1990, 1, 1)}) {
    const auto records = StoredRecords(store_, *meter, kind, stampOf(since, 0), stampOf(until.addYears(100), 23),
                                       Provisional::Include);  // today's hours, read as it runs, are shown too
    if (!records.error.isEmpty()) return;  // ShowRecords tells it
    if (records.rows.empty()) continue;
    // The last row is taken as the newest, which holds only while StoredRecords returns rows in
    // ascending order of stamp.
    const RecordStamp& last = records.rows.back().stamp;
    const QDate day(last.year, last.month, last.day);
    SelectPeriod(day, day);
    return;
  }
}

// The window widens (within the screen) until every column, «Считано» the
// last, is seen whole.
void HistoryWindow::FitTable() {
  // Column widths, the vertical scroll bar, the frame on both sides and the layout margins: 1300 +
  // 16 + 2 * 1 + 9 + 9 gives 1336. With 1280 available on the screen the window stops at 1280 and
  // the table scrolls.
  const int need = table_->horizontalHeader()->length() + table_->verticalScrollBar()->sizeHint().width() +
                   2 * table_->frameWidth() + layout()->contentsMargins().left() + layout()->contentsMargins().right();
  // The window only grows; a narrower table later leaves it as wide as it is.
  if (need <= width()) return;
  const QScreen* screen = this->screen();
  const int room = screen != nullptr ? screen->availableGeometry().width() : need;
  resize(std::min(need, room), height());
}

// Rebuilds the meter box and meters_ together and keeps the chosen meter if it is still stored.
// False means there is nothing to show and the summary already says why, so callers must not go on
// to ShowRecords.
bool HistoryWindow::FillMeters() {
  // Taken before clear(), which drops the item and its id.
  const qlonglong chosen = meterBox_->currentData().toLongLong();
  const auto meters = StoredMeters(store_);
  meters_ = meters.rows;
  {
    // Without the blocker, clearing and refilling the box would run the meter-picked handler on a
    // half-filled list, and Refresh would lose the period the user had set.
    const QSignalBlocker quiet(meterBox_);
    meterBox_->clear();
    for (const StoredMeter& m : meters.rows) {
      const QString text = m.node.empty() ? U(m.serial) : U(m.serial) + QStringLiteral(" — ") + U(m.node);
      meterBox_->addItem(text, QVariant(static_cast<qlonglong>(m.id)));  // a serial may be at several nodes
    }
    const int i = meterBox_->findData(chosen);
    // A meter no longer stored gives way to the first in the list; an empty list selects nothing.
    meterBox_->setCurrentIndex(i >= 0 ? i : (meterBox_->count() > 0 ? 0 : -1));
  }
  if (!meters.error.isEmpty()) {
    summary_->setText(meters.error);
    table_->clear();
    table_->setRowCount(0);
    return false;
  }
  if (meters.rows.empty()) {
    summary_->setText(kNoMeters);
    return false;
  }
  return true;
}

// Changing the index runs KindChanged through the signal but reads no records; the caller has to
// follow with ShowRecords. The same goes for SelectPeriod.
void HistoryWindow::SelectKind(ArchiveKind kind) {
  for (int i = 0; i < static_cast<int>(std::size(kKindRows)); ++i)
    if (kKindRows[i].kind == kind) kindBox_->setCurrentIndex(i);
}

void HistoryWindow::SelectPeriod(const QDate& from, const QDate& to) {
  fromEdit_->setDate(from);
  toEdit_->setDate(to);
}

std::optional<HistoryPeriod> HistoryWindow::Period(QString* error) const {
  const KindRow& k = kKindRows[std::max(0, kindBox_->currentIndex())];
  const QString format = QString::fromLatin1(k.periodFormat);
  // The format drops the parts the kind does not use: a daily period from 5 January to 20 March
  // 2024 becomes 2024-01..2024-03, whole months.
  const QString text = fromEdit_->date().toString(format) + QStringLiteral("..") + toEdit_->date().toString(format);
  return ParseHistoryPeriod(k.kind, text.toStdString(), error);
}

void HistoryWindow::ShowRecords() {
  // Emptied before any check, so every early return leaves no rows of the previous choice.
  // ShowCharts also takes empty slots_ as a sign to read again. The table's clear() keeps its
  // dimensions, hence the separate row count.
  slots_.clear();
  table_->clear();
  table_->setRowCount(0);
  const qlonglong id = meterBox_->currentData().toLongLong();
  const auto meter = std::find_if(meters_.begin(), meters_.end(), [id](const StoredMeter& m) { return m.id == id; });
  if (meter == meters_.end()) return;
  serial_ = meter->serial;
  QString error;
  period_ = Period(&error);
  if (!period_) {
    summary_->setText(error);
    return;
  }
  // Records read before their period ended are shown too (the history marks
  // nothing it does not hold); the summary never takes them.
  const auto records = StoredRecords(store_, *meter, period_->kind, period_->from, period_->to, Provisional::Include);
  if (!records.error.isEmpty()) {
    summary_->setText(records.error);
    return;
  }
  // The heading decides the value columns and how cells are written; it is kept because the charts
  // and the CSV need the same one.
  heading_ = HeadingForPeriod(store_, *meter, *period_).heading;
  slots_ = HistorySlots(*period_, records.rows);

  const KindRow& k = kKindRows[std::max(0, kindBox_->currentIndex())];
  // Column 0 is the slot's label, then come the value columns, the abnormal word and the time of
  // reading. With 8 value columns there are 11 in all, the last two at 9 and 10. The rows below
  // place those two by cells.size(), so HistoryCells must return as many cells as HistoryColumns
  // has names.
  QStringList headers{QString::fromUtf8(k.firstColumn)};
  for (const std::string& c : HistoryColumns(heading_)) headers << U(c);
  headers << kAbnormalColumn << kReadAtColumn;
  table_->setColumnCount(static_cast<int>(headers.size()));
  table_->setHorizontalHeaderLabels(headers);
  table_->setRowCount(static_cast<int>(slots_.size()));
  int gaps = 0;
  int failed = 0;
  for (std::size_t r = 0; r < slots_.size(); ++r) {
    const int row = static_cast<int>(r);
    const HistorySlot& s = slots_[r];
    table_->setItem(row, 0, new QTableWidgetItem(U(s.label)));
    if (!s.record) {
      ++gaps;
      auto* gap = new QTableWidgetItem(QString::fromUtf8(kHistoryGapText));
      gap->setBackground(kGapColour);
      table_->setItem(row, 1, gap);
      // The gap text covers everything after the label: 10 columns of 11. Such a row counts once
      // as a gap and adds nothing to the failed values.
      table_->setSpan(row, 1, 1, static_cast<int>(headers.size()) - 1);
      table_->item(row, 0)->setBackground(kGapColour);
      continue;
    }
    const std::vector<std::string> cells = HistoryCells(s.record->record, heading_, separator_);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(U(cells[c]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // An empty text is how HistoryCells marks a value that was not read; each such cell counts
      // by itself.
      if (cells[c].empty()) {
        ++failed;
        item->setBackground(kFailedColour);
        item->setToolTip(kFailedTip);
      }
      table_->setItem(row, static_cast<int>(c) + 1, item);
    }
    const ArchiveRecord& rec = s.record->record;
    // Three cases: a word read well shows its text, one whose read failed is coloured and counted,
    // and one that was never asked for stays blank and uncounted.
    auto* word = new QTableWidgetItem(s.record->wordRead && rec.wordOk ? U(AbnormalText(rec.word)) : QString());
    if (s.record->wordRead && !rec.wordOk) {
      ++failed;
      word->setBackground(kFailedColour);
      word->setToolTip(kFailedTip);
    }
    table_->setItem(row, static_cast<int>(cells.size()) + 1, word);
    // A record read before its period ended: a later read replaces it.
    const std::string readAt =
        s.record->provisional ? s.record->readAt + ", " + kHistoryProvisionalText : s.record->readAt;
    table_->setItem(row, static_cast<int>(cells.size()) + 2, new QTableWidgetItem(U(readAt)));
  }
  // Must come before FitTable, which measures the header's total length.
  table_->resizeColumnsToContents();
  FitTable();
  // With 24 slots and 3 gaps this reads 21 of 24, 3 missing. Each arg() fills the lowest place
  // left, so the store's description goes last: a percent sign and digit inside it cannot be taken
  // for a place.
  summary_->setText(kSummary.arg(static_cast<int>(slots_.size()) - gaps)
                        .arg(slots_.size())
                        .arg(gaps)
                        .arg(failed)
                        .arg(store_.Location().Describe()));
}

// Arranges slots_ into the ArchiveStore layout the chart code takes. If the table is empty it
// tries ShowRecords once, and gives up quietly if that brings no slots.
void HistoryWindow::ShowCharts() {
  if (!period_ || slots_.empty()) ShowRecords();
  if (!period_ || slots_.empty()) return;
  // A slot without a record is drawn as a gap, as a failed read is.
  ArchiveRecord gap;
  ArchiveStore store;
  // A copy, because the monthly branch changes it while heading_ must stay as the table and the
  // CSV use it.
  MeterValueTable values = heading_.values;
  PcDateTime picked{period_->from.year, period_->from.month, period_->from.day, 0, 0, 0};
  ChartArchive archive = ChartArchive::Hourly;
  const int days = QDate(picked.year, picked.month, 1).daysInMonth();
  if (period_->kind == ArchiveKind::Hourly) {
    // Slot h is hour h of the first day; the cap at kHourCount leaves out the further days of a
    // longer period.
    for (std::size_t h = 0; h < ArchiveStore::kHourCount && h < slots_.size(); ++h)
      store.printedHours[h] = slots_[h].record ? slots_[h].record->record : gap;
  } else if (period_->kind == ArchiveKind::Daily) {
    archive = ChartArchive::Daily;
    // Records are numbered by day from 1 and slots from 0: for a period starting in February 2024,
    // slot 0 goes to record 1 and slot 28 to record 29. Slots of later months are left out.
    for (int d = 1; d <= days && d <= static_cast<int>(slots_.size()); ++d)
      store.records[static_cast<std::size_t>(d)] = slots_[static_cast<std::size_t>(d - 1)].record
                                                        ? slots_[static_cast<std::size_t>(d - 1)].record->record
                                                        : gap;
  } else {
    archive = ChartArchive::Monthly;
    // Walks back from the end, so the latest month that has a record wins. If none has, picked
    // stays at the start of the period and no record is filled in.
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
      if (it->record) {
        store.records[kMonthRecordSlot] = it->record->record;
        picked = {it->record->stamp.year, it->record->stamp.month, it->record->stamp.day, 0, 0, 0};
        values.StoreParameter(3, Reading<double>{static_cast<double>(it->record->stamp.day), true});
        break;
      }
  }
  // Made on first use and reused after that, so Charts() returns null until charts have been shown
  // once.
  if (chartView_ == nullptr) chartView_ = new ChartView(this);
  // The month length is taken from picked again, since the monthly branch may have moved it: a
  // period starting in January with its last record in June needs 30, not the 31 held in days.
  chartView_->ShowCharts(ArchiveCharts(archive, store, values, heading_.unit, heading_.format,
                                       QDate(picked.year, picked.month, 1).daysInMonth(), separator_),
                         picked);
  chartView_->show();
  chartView_->raise();
}

QString HistoryWindow::ExportCsv(const std::filesystem::path& file) {
  if (!period_) ShowRecords();
  // When the period cannot be parsed, ShowRecords has left the reason in the summary, and that
  // becomes the answer here.
  if (!period_) return summary_->text();
  const std::string bytes = HistoryCsv(serial_, *period_, slots_, heading_, separator_);
  QFile out(QString::fromStdString(file.string()));
  // QFile buffers what it is given, so a full disk may show only at flush(); a short write and a
  // failed flush both count as failure.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !out.flush()) {
    return kCsvFailed.arg(QString::fromStdString(file.string()), out.errorString());
  }
  out.close();
  return {};
}

void HistoryWindow::ExportClicked() {
  const QString path = QFileDialog::getSaveFileName(this, kCsvDialogTitle, {}, kCsvFilter);
  // An empty path means the dialog was cancelled, which is no error.
  if (path.isEmpty()) return;
  const QString why = ExportCsv(std::filesystem::path(path.toStdString()));
  if (!why.isEmpty()) QMessageBox::critical(this, kTitle, why);
}

}  // namespace talvik
