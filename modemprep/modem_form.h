#pragma once
// The one window of modemprep: pick a COM port, open it, send the AT command
// steps of the PC's and the meter's modem, watch what the modem answers.
#include <QWidget>

#include <functional>

#include "comm_control.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace modemprep {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  CommControl& MSComm1() { return msComm1_; }

  void Button24Click();
  // Every step button: its text box's command goes out as it stands.
  void StepClick(QLineEdit* edit);
  void Timer1Timer();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  // The handler stops at a serial error; the window shows it and carries on.
  void RunHandler(const std::function<void()>& body);
  void AppendMonitorEntry(const QString& text);

  CommControl msComm1_;
  QComboBox* comboBox1_ = nullptr;
  QPushButton* button24_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  bool monitorHasLines_ = false;  // the first entry takes the memo's empty first line
  QTimer* timer1_ = nullptr;
};

}  // namespace modemprep
