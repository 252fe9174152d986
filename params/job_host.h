#pragma once
// What a job needs of the window that runs it. The window implements it with
// its controls; tests, the tour and the benchmark use HeadlessHost. All
// texts are UTF-8.
#include <exception>
#include <string>

#include "calendar.h"
#include "meter_link.h"
#include "quantity.h"

namespace talvik {

// Thrown by ProcessMessages when the window is closing or Stop was pressed,
// so that the running job ends at its next exchange. Not a link failure:
// those are values.
class JobAborted : public std::exception {
 public:
  const char* what() const noexcept override { return "job aborted: the window is closing or Stop was pressed"; }
};

class JobHost : public LinkPump {
 public:
  virtual void SetProgress(int percent) = 0;                  // ProgressBar1
  virtual void SetJobStatus(const std::string& text) = 0;     // Label52
  virtual void AppendDebugLine(const std::string& text) = 0;  // Memo1
  virtual void SetDialStatus(const std::string& text) = 0;    // Label47
  virtual void SetCountText(const std::string& text) = 0;     // Label1, "n=..."
  virtual void SetTimeStampText(const std::string& text) = 0; // Edit3
  virtual void SetBaseNameText(const std::string& text) = 0;  // Edit2
  virtual void EnableHangUp() = 0;                            // Button8
  // One of the current values, counters or clock texts.
  virtual void ShowQuantity(Quantity quantity, const std::string& text) = 0;
  virtual PcDateTime Now() = 0;            // the PC's local clock
  virtual PcDateTime PickedDate() = 0;     // DateTimePicker1
  virtual char DecimalSeparator() = 0;     // of the operator's locale
};

}  // namespace talvik
