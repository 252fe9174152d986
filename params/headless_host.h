#pragma once
// A JobHost without a window: it records what a job shows, so that tests,
// the tour and the benchmark can run every job and look at the outcome.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "job_host.h"

namespace talvik {

class HeadlessHost : public JobHost {
 public:
  void ProcessMessages() override;
  void SetProgress(int percent) override;
  void SetJobStatus(const std::string& text) override;
  void AppendDebugLine(const std::string& text) override;
  void SetDialStatus(const std::string& text) override { dialStatus = text; }
  void SetCountText(const std::string& text) override { countText = text; }
  void SetTimeStampText(const std::string& text) override { timeStampText = text; }
  void SetBaseNameText(const std::string& text) override { baseNameText = text; }
  void EnableHangUp() override { hangUpEnabled = true; }
  void ShowQuantity(Quantity quantity, const std::string& text) override { shown[quantity] = text; }
  PcDateTime Now() override { return now; }
  PcDateTime PickedDate() override { return picked; }
  char DecimalSeparator() override { return separator; }

  // Settings a test may change.
  PcDateTime now{2011, 4, 8, 14, 5, 7};
  PcDateTime picked{2011, 4, 8, 0, 0, 0};
  char separator = '.';
  std::function<void()> onPump;  // runs at every pump, when set

  // What the jobs did.
  int progress = 0;
  std::vector<int> progressHistory;
  std::string jobStatus;
  std::vector<std::string> statusHistory;
  std::vector<std::string> debugLines{"Memo1"};
  std::string dialStatus;
  std::string countText;
  std::string timeStampText;
  std::string baseNameText;
  bool hangUpEnabled = false;
  std::map<Quantity, std::string> shown;
  long pumps = 0;
};

}  // namespace talvik
