#pragma once
// What a node's session tells while it reads, beside a job's own host
// calls: each job's start and end (the progress counted from the frames
// sent), one line of news, a warning that must be seen at once, and the
// quantities the jobs showed (the table of current values). The command
// line's host prints them; a quiet host of a run's line keeps them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "job_host.h"

namespace talvik::poll {

// Without a window: none of the window's panels, the shown quantities kept,
// the picked date the session's.
class SessionHost : public JobHost {
 public:
  // The job now running, with its nominal number of exchanges; exchanges
  // done are counted from what `framesSent` says, from now on.
  virtual void BeginJob(const std::string& title, int totalExchanges, std::function<long()> framesSent) = 0;
  // The job's end: exchanges, failures, seconds.
  virtual void EndJob(int failures) = 0;
  // One line of news (a call, a node), UTF-8.
  virtual void Note(const std::string& text) = 0;
  // A warning the operator must see at once.
  virtual void Warn(const std::string& text) = 0;
  // The date a job takes as the picker's.
  void SetPicked(const PcDateTime& picked) { picked_ = picked; }
  // What the jobs showed, by quantity.
  const std::map<Quantity, std::string>& Shown() const { return shown_; }

  void SetProgress(int) override {}  // the progress is counted from the frames sent
  void SetJobStatus(const std::string&) override {}
  void AppendDebugLine(const std::string&) override {}
  void SetDialStatus(const std::string&) override {}
  void SetCountText(const std::string&) override {}
  void SetTimeStampText(const std::string&) override {}
  void SetBaseNameText(const std::string&) override {}
  void EnableHangUp() override {}
  void ShowQuantity(Quantity quantity, const std::string& text) override { shown_[quantity] = text; }
  PcDateTime PickedDate() override { return picked_; }

 private:
  PcDateTime picked_;
  std::map<Quantity, std::string> shown_;
};

// Milliseconds of a monotonic clock (the session's times, the call's wait).
std::int64_t MonotonicMs();

// As the window takes it: the locale's decimal point, when it is one byte in 1251.
char LocaleDecimalSeparator();

}  // namespace talvik::poll
