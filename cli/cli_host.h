#pragma once
// The JobHost of talvarc-cli: no window. Progress goes to stderr (a bar on a
// terminal, plain lines otherwise, nothing with --quiet), the
// shown quantities are kept for the table of current values, the picked date is the one of
// the command line.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "link_session.h"
#include "session_host.h"
#include "stands_on_poll.h"

namespace talvik::cli {

enum class ProgressStyle { Bar, Lines, Quiet };

class CliHost : public SessionHost {
 public:
  CliHost(ProgressStyle style, std::FILE* out) : style_(style), out_(out) {}

  // The job now running, with its nominal number of exchanges; exchanges
  // done are counted from what `framesSent` says, from now on.
  void BeginJob(const std::string& title, int totalExchanges, std::function<long()> framesSent) override;
  // The job's closing line: exchanges, failures, seconds.
  void EndJob(int failures) override;
  // One line of news (a call, a node), UTF-8; not shown with --quiet.
  void Note(const std::string& text) override;
  // A warning the operator must see at once, also with --quiet: on a line of
  // its own, the progress bar drawn again below it.
  void Warn(const std::string& text) override;

  void SetPicked(const PcDateTime& picked) override { picked_ = picked; }
  const std::map<Quantity, std::string>& Shown() const override { return shown_; }

  void ProcessMessages() override;
  void SetProgress(int) override {}  // the progress is counted from the frames sent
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
  char DecimalSeparator() override;

 private:
  long Done() const;
  void DrawBar(bool force);

  ProgressStyle style_;
  std::FILE* out_;
  std::string title_;
  int total_ = 0;
  std::function<long()> framesSent_;
  long framesAtStart_ = 0;
  std::int64_t startMs_ = 0;
  std::int64_t lastDrawMs_ = 0;
  PcDateTime picked_;
  std::map<Quantity, std::string> shown_;
};


}  // namespace talvik::cli
