// TForm1 and the store of readings: what each job read goes into it once
// the job has ended, the history window shows it back, and the month's
// summary is made from it.
#include "tform1.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>

#include <future>
#include <memory>

#include "form_parts.h"
#include "history_window.h"
#include "month_summary_window.h"
#include "report_viewer.h"

namespace talvik {

using namespace form;

JobCircumstances TForm1::JobStart() {
  JobCircumstances when;
  const std::string phone = checkBox2_->isChecked() ? Sent(edit1_->text()) : std::string();
  const QString address = editAddress_ != nullptr ? editAddress_->text().trimmed() : QString();
  when.line = LineText(phone, state_.link.session.portNumber,
                       TcpChosen() ? "TCP " + address.toStdString() : std::string());
  when.node = NodeNameOfPhone(state_.nodes, phone);
  when.started = host_.Now();
  when.picked = host_.PickedDate();
  return when;
}

// The readings are taken here, where the state lives; the write (a busy
// SQLite file, a PostgreSQL server that answers slowly) runs on the store's
// own thread while the window goes on drawing and answering. A second job
// stays refused until it ends (jobRunning_), and its status is then the same.
void TForm1::StoreReadings(StoredJob stored, JobCircumstances when) {
  if (stored == StoredJob::None || !options_.storeReadings || closing_) return;
  when.ended = host_.Now();
  if (!storeThread_) {
    storeThread_ = std::make_unique<QThreadPool>();
    storeThread_->setMaxThreadCount(1);
    storeThread_->setExpiryTimeout(-1);
  }
  auto readings = std::make_shared<const JobReadings>(CollectJobReadings(stored, state_, when));
  auto written = std::make_shared<std::promise<QString>>();
  std::future<QString> result = written->get_future();
  QEventLoop wait;
  QPointer<QEventLoop> waiting(&wait);
  storeThread_->start([this, readings, written, waiting] {
    if (!store_) store_ = std::make_unique<JobStore>(ChooseStoreLocation({}));
    written->set_value(store_->Write(*readings));
    QMetaObject::invokeMethod(qApp, [waiting] {
      if (waiting) waiting->quit();
    }, Qt::QueuedConnection);
  });
  if (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) wait.exec();
  const QString why = result.get();  // also when the program's end left the loop early
  // The whole reason also goes to the history window: the status bar has room for one line.
  storeProblem_ = why.isEmpty() ? QString() : NotStoredText(why);
  if (historyWindow_ != nullptr) historyWindow_->ShowStoreProblem(storeProblem_);
  if (!why.isEmpty()) {
    // The report is written; only the store missed it, and the next job tries again.
    host_.SetJobStatus(label52_->text().toStdString() + NotStoredSuffix(why));
    ShowJobStatusPanel();
    return;
  }
  if (historyWindow_ != nullptr && historyWindow_->isVisible()) historyWindow_->Refresh();
}

void TForm1::ButtonHistoryClick() {
  if (historyWindow_ == nullptr) {
    const StoreChoice choice = ChooseStoreLocation({});
    if (!choice.location) {
      ShowError(choice.error);
      return;
    }
    historyWindow_ = new HistoryWindow(*choice.location, host_.DecimalSeparator(), this);
    historyWindow_->ShowStoreProblem(storeProblem_);
  }
  // Opened, it shows the picked meter's latest stored day; already open, the period stays the user's.
  if (historyWindow_->isVisible())
    historyWindow_->Refresh();
  else
    historyWindow_->ShowLatestDay();
  Present(historyWindow_);
}

void TForm1::ButtonSummaryClick() {
  if (summaryWindow_ == nullptr) {
    const StoreChoice choice = ChooseStoreLocation({});
    if (!choice.location) {
      ShowError(choice.error);
      return;
    }
    summaryWindow_ = new MonthSummaryWindow(*choice.location, state_.files.Directory(), host_.DecimalSeparator(), this);
    connect(summaryWindow_, &MonthSummaryWindow::viewRequested, this, [this](const std::filesystem::path& file) {
      ButtonReportsClick();
      reportViewer_->ShowFile(file);
    });
  }
  Present(summaryWindow_);
}

}  // namespace talvik
