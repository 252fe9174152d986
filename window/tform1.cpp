// TForm1: running a job, the errors a handler shows, start-up and close.
#include "tform1.h"

#include "archive_csv.h"
#include "first_start_note.h"
#include "form_parts.h"
#include "platform_paths.h"
#include "port_lost.h"

namespace talvik {

namespace {
const QString kPortLostAdvice = QStringLiteral("\nПодключите устройство и нажмите «Старт»: порт откроется заново.");
const QString kConnectionLostAdvice =
    QStringLiteral("\nПроверьте преобразователь и сеть и нажмите «Старт»: соединение установится заново.");
}  // namespace

using namespace form;

// ----------------------------------------------------------- error handling

void TForm1::ShowError(const QString& text) {
  if (closing_) return;  // no message after the window is gone
  QMessageBox box(QMessageBox::Critical, kErrorBoxTitle, text, QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorMessageBox"));
  box.exec();
}

void TForm1::ShowPortOpenFailure(std::uint8_t port) {
  if (closing_) return;
  PortOpenDiagnosis why = state_.link.serial->OpenFailure(port);
  if (why.failure == PortOpenFailure::kNone) {  // a layer that cannot tell: at least the port and its device
    why.failure = PortOpenFailure::kOther;
    why.mapping = MapSerialPort(port);
  }
  const QString& title = why.failure == PortOpenFailure::kNetwork ? kNoConnectionBoxTitle : kPortBoxTitle;
  QMessageBox box(QMessageBox::Critical, title, QString::fromStdString(PortOpenMessage(why)), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("PortOpenBox"));
  box.setStyleSheet(kWideMessageText);  // paths and commands on one line each
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // the commands can be copied
  // The one command that lets the user in, to the clipboard: the window runs nothing with privileges.
  const QString command = QString::fromStdString(GroupJoinCommand(why));
  if (!command.isEmpty()) {
    QPushButton* copy = box.addButton(kCopyCommandButton, QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("CopyCommand"));
    QObject::connect(copy, &QPushButton::clicked, &box, [command] { QGuiApplication::clipboard()->setText(command); });
  }
  box.exec();
}

bool TForm1::Guarded(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const JobAborted&) {
    // The window is closing or Stop was pressed: the job ends here, quietly.
  } catch (const std::exception& e) {
    // InputError (a number typed wrong), ReportFileError (a file not written).
    ShowError(QString::fromStdString(e.what()));
  }
  return false;
}

void TForm1::RunJob(const std::function<void()>& job, StoredJob stored) {
  // The exchanges pump events, so a second job could start inside this one
  // and scramble the one request and response buffer: refuse it.
  if (jobRunning_ || closing_) return;
  jobRunning_ = true;
  silentMeter_.BeginJob();
  const auto reportSizes = ReportSizes();
  const JobCircumstances when = JobStart();
  if (Guarded(job)) StoreReadings(stored, when);
  jobRunning_ = false;
  if (stopRequested_) {
    stopRequested_ = false;
    ShowStopped();
  }
  ShowWrittenReport(reportSizes);
  // The job ended at once on a port whose device went away, or on a TCP
  // line that lost its connection: say so, once per job; Start opens the
  // port, or connects, again.
  const std::uint8_t port = state_.link.session.portNumber;
  if (state_.link.serial != nullptr && state_.link.serial->DeviceLost(port) && !closing_) {
    const PortOpenDiagnosis why = state_.link.serial->OpenFailure(port);
    if (why.failure == PortOpenFailure::kNetwork) {
      ShowError(QString::fromStdString(ConnectionLostMessage(why)) + kConnectionLostAdvice);
    } else {
      // A device picked by its name is told by that name, a COM port by its number and mapping.
      const std::string lost = startedDevice_.empty() ? PortLostMessage(port, OpenedOrMapped(*state_.link.serial, port))
                                                      : PortLostMessage(0, startedDevice_);
      ShowError(QString::fromStdString(lost) + kPortLostAdvice);
    }
  } else if (state_.link.session.line.givenUp && !closing_) {
    // The line answered nothing for several exchanges in a row: the job
    // ended at once with its report; Start tries the line again.
    ShowError(QString::fromStdString(LineGoneSilentText(startedLine_)));
  }
  if (identificationPending_ && !closing_) {
    identificationPending_ = false;
    QTimer::singleShot(0, this, [this] { StartIdentification(); });
  }
  if (dialPending_ && !closing_) {
    dialPending_ = false;
    QTimer::singleShot(0, this, [this] { Guarded([this] { Dial(pendingPhoneText_); }); });
  }
}

TForm1::ReportSizeList TForm1::ReportSizes() const {
  ReportSizeList sizes;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::filesystem::path path = state_.files.PathOf(static_cast<ReportFile>(i));
    std::error_code ec;
    const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, ec);
    sizes[i] = {path, ec ? 0 : size};
  }
  return sizes;
}

void TForm1::ShowWrittenReport(const ReportSizeList& before) {
  if (closing_) return;
  const ReportSizeList after = ReportSizes();
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i].first.empty() || after[i].first != before[i].first || after[i].second <= before[i].second) continue;
    const QString path = QString::fromStdString(after[i].first.string());
    buttonReports_->setStatusTip(kReportWrittenTip.arg(path));
    buttonReports_->setToolTip(kReportWrittenTip.arg(path));
    if (reportViewer_ != nullptr && reportViewer_->isVisible()) {
      reportViewer_->SetCurrentFiles(CurrentReportFiles());
      reportViewer_->ShowFile(after[i].first);
    }
  }
}

std::vector<std::filesystem::path> TForm1::CurrentReportFiles() const {
  std::vector<std::filesystem::path> files;
  for (std::size_t i = 0; i < kReportFileEndings.size(); ++i) {
    const auto file = static_cast<ReportFile>(i);
    const std::filesystem::path path = state_.files.PathOf(file);
    if (path.empty()) continue;
    files.push_back(path);
    // An archive's CSV copy beside its report; the viewer lists what exists.
    if (file != ReportFile::Parameters) files.push_back(CsvPathOf(state_.files, file));
  }
  return files;
}

void TForm1::ButtonReportsClick() {
  if (reportViewer_ == nullptr) reportViewer_ = new ReportViewer(state_.files.Directory(), this);
  reportViewer_->SetCurrentFiles(CurrentReportFiles());
  Present(reportViewer_);
}

void TForm1::StartIdentification() {
  if (closing_) return;
  if (jobRunning_) {
    identificationPending_ = true;  // runs once the running job ends
    return;
  }
  Button2Click();
}

// ------------------------------------------------------- start-up and close

void TForm1::FormCreate() {
  Guarded([this] {
    // 1. The node directory and the node box.
    LoadNodeDirectory(NodeDirectoryPath(), state_.nodes);
    {
      const QSignalBlocker quiet(comboBox3_);
      for (int n = 1; n <= state_.nodes.count; ++n) comboBox3_->addItem(Shown(state_.nodes.names[n]));
      comboBox3_->setCurrentIndex(-1);
      comboBox3_->setEditText(QStringLiteral("Узел учета"));
    }
    // 2. Today into the date fields and the picker.
    const QDateTime now = QDateTime::currentDateTime();
    pickerTime_ = now.time();
    {
      const QSignalBlocker quiet(dateTimePicker1_);
      dateTimePicker1_->setDate(now.date());
    }
    SelectDate(state_.date, ToPc(now));
    // 3. No identification yet.
    state_.ident.count = 0;
    // 4. Link defaults; the report files closed.
    state_.link.session.expectedResponseLength = 11;
    state_.link.session.receiveReportWord = 200;
    state_.files.Close();
    // 5. Port 1 before anything is chosen. A failure here says nothing: the
    // operator has not chosen this port, and Start opens the chosen one again.
    OpenStartupPort(state_.link);
    // 6. The tables.
    FillParameterTable(state_.parameters);
    state_.divisor = CounterDivisor{};
  });
  button13_->setEnabled(true);
  button14_->setEnabled(false);
  button7_->setEnabled(false);
  button8_->setEnabled(false);
  // 7. A fresh account has no report folder yet. The note must not hold up
  // the window, so it is modeless and shows once the window is up; a window
  // never shown (driven by a program) gets none.
  const std::filesystem::path reports = ReportDirectory();
  std::error_code ec;
  if (!std::filesystem::is_directory(reports, ec)) {
    const std::filesystem::path root = TalvikRoot();
    QTimer::singleShot(0, this, [this, reports, root] {
      if (closing_ || !isVisible()) return;
      ShowFirstStartNote(this, reports, root);
    });
  }
  // 8. What the operator chose last time, over the defaults.
  if (options_.rememberLineSettings) RestoreLineSettings(LineBoxes());
}

void TForm1::FormClose() {
  closed_ = true;
  if (options_.rememberLineSettings) SaveLineSettings(LineBoxes());
  Guarded([this] {
    CloseLinkPort(state_.link);
    state_.files.Close();
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A running job sees this at its next exchange and ends there.
  closing_ = true;
  timer1_->stop();
  timer2_->stop();
  timer3_->stop();
  if (!closed_) FormClose();
  event->accept();
}

void TForm1::DateTimePicker1Change() {
  Guarded([this] { SelectDate(state_.date, ToPc(QDateTime(dateTimePicker1_->date(), pickerTime_))); });
}

}  // namespace talvik
