#pragma once
// The host of one line of a run over many nodes: it shows nothing of a job
// (the run tells each node as it ends), keeps the shown quantities for the
// table of current values, and hands a warning to the run's own output.
#include <functional>
#include <map>
#include <string>

#include "session_host.h"

namespace talvik::poll {

class QuietHost : public SessionHost {
 public:
  explicit QuietHost(std::function<void(const std::string&)> warn) : warn_(std::move(warn)) {}

  void BeginJob(const std::string&, int, std::function<long()>) override {}
  void EndJob(int) override {}
  void Note(const std::string&) override {}
  void Warn(const std::string& text) override { warn_(text); }
  void SetPicked(const PcDateTime& picked) override { picked_ = picked; }
  const std::map<Quantity, std::string>& Shown() const override { return shown_; }

  void ProcessMessages() override {}
  void SetProgress(int) override {}
  void SetJobStatus(const std::string&) override {}
  void AppendDebugLine(const std::string&) override {}
  void SetDialStatus(const std::string&) override {}
  void SetCountText(const std::string&) override {}
  void SetTimeStampText(const std::string&) override {}
  void SetBaseNameText(const std::string&) override {}
  void EnableHangUp() override {}
  void ShowQuantity(Quantity quantity, const std::string& text) override { shown_[quantity] = text; }
  PcDateTime Now() override;
  PcDateTime PickedDate() override { return picked_; }
  char DecimalSeparator() override { return LocaleDecimalSeparator(); }

 private:
  std::function<void(const std::string&)> warn_;
  PcDateTime picked_;
  std::map<Quantity, std::string> shown_;
};

}  // namespace talvik::poll
