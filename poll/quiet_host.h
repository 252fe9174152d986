#pragma once
// The host of one line of a run over many nodes: it shows nothing of a job
// (the run tells each node as it ends), keeps the shown quantities for the
// table of current values, and hands a warning to the run's own output.
#include <functional>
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
  void ProcessMessages() override {}
  PcDateTime Now() override;
  char DecimalSeparator() override { return LocaleDecimalSeparator(); }

 private:
  std::function<void(const std::string&)> warn_;
};

}  // namespace talvik::poll
