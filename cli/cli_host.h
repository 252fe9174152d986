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

  void ProcessMessages() override;
  PcDateTime Now() override;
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
};

}  // namespace talvik::cli
