#pragma once
// The one window of talvarc: every control under its form name, the start-up
// and close handlers, Start and Stop, the diagnostics, and the click
// handlers that run the jobs of the other rooms.
#include <QTime>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart_series.h"
#include "job_host.h"
#include "line_settings.h"
#include "silent_meter.h"
#include "store_job.h"
#include "talvarc_state.h"

class QThreadPool;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace talvik {

class ReportViewer;
class HistoryWindow;
class MonthSummaryWindow;
class ChartView;
class PortBox;
class QtTcpLine;
class TForm1;

// The window side a job talks to, mapped onto the controls. Texts arrive in
// UTF-8, as every text inside the program.
class WindowHost : public JobHost {
 public:
  explicit WindowHost(TForm1& form) : form_(form) {}
  // Handles the window's pending events once; throws JobAborted once the
  // window is closing or Stop was pressed, so that the running job ends at
  // its next exchange.
  void ProcessMessages() override;
  void SetProgress(int percent) override;
  void SetJobStatus(const std::string& text) override;
  void AppendDebugLine(const std::string& text) override;
  void SetDialStatus(const std::string& text) override;
  void SetCountText(const std::string& text) override;
  void SetTimeStampText(const std::string& text) override;
  void SetBaseNameText(const std::string& text) override;
  void EnableHangUp() override;
  void ShowQuantity(Quantity quantity, const std::string& text) override;
  PcDateTime Now() override;
  PcDateTime PickedDate() override;
  char DecimalSeparator() override;

 private:
  TForm1& form_;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    SerialLibrary* serial = nullptr;  // nullptr: the platform's serial layer from the line factory
    int connectWaitMs = 35000;        // Timer2
    int hangUpWaitMs = 5000;          // Timer3
    // The program remembers the line settings between runs; tests and
    // tours start from the defaults and leave the operator's alone.
    bool rememberLineSettings = false;
    // The program stores every job's readings (TALVIK_DB, the settings
    // file, <root>/talvik.sqlite); tests and tours ask for it.
    bool storeReadings = false;
  };

  explicit TForm1(Options options);
  TForm1() : TForm1(Options{}) {}
  ~TForm1() override;

  TalvarcState& State() { return state_; }
  JobHost& Host() { return host_; }
  bool JobRunning() const { return jobRunning_; }
  bool Closing() const { return closing_; }
  QTimer* Timer1() const { return timer1_; }
  QTimer* Timer2() const { return timer2_; }
  QTimer* Timer3() const { return timer3_; }

  // The handlers, named after their control and event.
  void FormCreate();
  void FormClose();
  void DateTimePicker1Change();
  void Button13Click();  // "Старт"
  void Button14Click();  // "Стоп"
  void Timer1Timer();
  void Button2Click();   // identification
  void Button3Click();   // debug view
  void Button4Click();   // current values
  void Button5Click();   // clock read
  void Button6Click();   // clock set
  void Button9Click();   // hourly archive
  void Button10Click();  // hourly dump
  void Button11Click();  // daily archive
  void Button12Click();  // monthly archive
  void Button15Click();  // parameter report
  void ComboBox3Change();
  void Button7Click();   // dial
  void Timer2Timer();
  void Button8Click();   // hang up
  void Timer3Timer();
  void ButtonReportsClick();  // "Отчеты…"
  void ButtonHistoryClick();  // "История…"
  HistoryWindow* History() const { return historyWindow_; }
  void ButtonSummaryClick();  // "Сводка за месяц…"
  MonthSummaryWindow* Summary() const { return summaryWindow_; }

  // A label of the window by its form number (LabelN); nullptr when none.
  QLabel* LabelNumber(int n) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class WindowHost;

  void BuildControls();
  void BuildLinkGroup(QWidget* frame);
  void BuildCurrentGroup(QWidget* frame);
  void BuildArchiveGroup(QWidget* frame);
  void BuildGsmGroup(QWidget* frame);
  void BuildOffScreen();
  void BuildStatusBar();
  void StretchLastPanel();
  void ShowJobStatusPanel();
  void KeepFocusInSight();
  // The platform's default error handler: the handler stops, one message
  // box shows why, the window carries on. Quiet when the window is closing.
  // Returns whether the body ran to its end.
  bool Guarded(const std::function<void()>& body);
  // One job at a time: a job pressed while another runs is refused. A job
  // that ended normally leaves its readings in the store.
  void RunJob(const std::function<void()>& job, StoredJob stored = StoredJob::None);
  JobCircumstances JobStart();
  void StoreReadings(StoredJob stored, JobCircumstances when);
  // The report files of the current identification and their sizes; a job
  // that made one grow has written a report, which the viewer then shows.
  using ReportSizeList = std::array<std::pair<std::filesystem::path, std::uintmax_t>, 4>;
  ReportSizeList ReportSizes() const;
  void ShowWrittenReport(const ReportSizeList& before);
  std::vector<std::filesystem::path> CurrentReportFiles() const;
  LineControls LineBoxes() const {
    return {comboBox10_, comboBox11_, comboBox1_, checkBox2_, comboBox3_, editAddress_};
  }
  // The TCP line: the port box's item «TCP» and the edit «Адрес:» below the frame.
  void BuildTcpLine();
  bool TcpChosen() const;
  // Start on «TCP»: connect to the address of the edit, say why when it
  // fails. False when Stop or the close ended the connect: Start ends there.
  bool ConnectTcpLine();
  void EndStart();
  // Start on a COM port: the exchanges go to the serial line again.
  void UseSerialLine();
  // A node with an address: «TCP» and the address.
  void ShowNodeAddress(const std::string& address);
  // The identification, or its promise to run once the running job ends.
  void StartIdentification();
  // The dial line, or its promise to go out once the running job ends: sent
  // inside a job it would land between an exchange's request and answer.
  void Dial(const std::string& phoneText);
  void ShowError(const QString& text);
  // Why the port did not open and what to do, in one message box.
  void ShowPortOpenFailure(std::uint8_t port);
  // The archive the job just read, in the one chart window; picked is the
  // date the job took from the picker.
  void ShowArchiveCharts(ChartArchive archive, const PcDateTime& picked);
  void RunArchiveWithCharts(JobResult (&job)(ArchiveJobContext&), ChartArchive archive, StoredJob stored);
  // The end of a job that Stop ended: says so, the bar empty.
  void ShowStopped();

  TalvarcState state_;
  WindowHost host_;
  SilentMeterWatch silentMeter_;  // panel 4 says at once when a job's first exchange hears nothing
  std::unique_ptr<SerialLibrary> ownSerial_;
  std::unique_ptr<QtTcpLine> tcpLine_;  // made at the first Start on «TCP», kept for the run
  Options options_;
  bool jobRunning_ = false;
  bool identificationPending_ = false;
  bool dialPending_ = false;
  std::string pendingPhoneText_;
  bool stopRequested_ = false;  // Stop pressed inside the running job
  bool closing_ = false;
  bool closed_ = false;
  QTime pickerTime_;  // the picker holds a date and the time it was set
  // Every control that can take the focus, with the policy it was made with.
  std::vector<std::pair<QWidget*, Qt::FocusPolicy>> focusPolicies_;

  QWidget* groupBox16_ = nullptr;
  QComboBox* comboBox10_ = nullptr;
  QComboBox* comboBox11_ = nullptr;
  QComboBox* comboBox1_ = nullptr;
  PortBox* portBox_ = nullptr;  // comboBox1_, with the system's devices
  QCheckBox* checkBox2_ = nullptr;
  QPushButton* button13_ = nullptr;
  QPushButton* button14_ = nullptr;
  QProgressBar* progressBar1_ = nullptr;
  QTabWidget* pageControl2_ = nullptr;
  QDateEdit* dateTimePicker1_ = nullptr;
  QComboBox* comboBox3_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  QLineEdit* edit3_ = nullptr;
  QPushButton* button7_ = nullptr;
  QPushButton* button8_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label47_ = nullptr;
  QLabel* label49_ = nullptr;
  QLabel* label50_ = nullptr;
  QLabel* label51_ = nullptr;
  QLabel* label52_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QWidget* statusBar1_ = nullptr;
  QLabel* panels_[4] = {};
  std::array<QLabel*, kQuantityCount> quantityLabels_{};  // from the tab table
  QTimer* timer1_ = nullptr;
  QTimer* timer2_ = nullptr;
  QTimer* timer3_ = nullptr;
  QPushButton* buttonReports_ = nullptr;
  QLineEdit* editAddress_ = nullptr;
  ReportViewer* reportViewer_ = nullptr;
  ChartView* chartView_ = nullptr;
  std::unique_ptr<JobStore> store_;  // made, used and ended on storeThread_ only
  std::unique_ptr<QThreadPool> storeThread_;  // one thread that never expires: the store's connection stays on it
  QPushButton* buttonHistory_ = nullptr;
  HistoryWindow* historyWindow_ = nullptr;
  QString storeProblem_;  // why the last job's readings missed the store, or empty
  QPushButton* buttonSummary_ = nullptr;
  MonthSummaryWindow* summaryWindow_ = nullptr;
  std::string startedDevice_;  // the device Start opened by its name, or empty for a COM number
  std::string startedLine_;    // the line Start opened, as the messages name it
};

}  // namespace talvik
