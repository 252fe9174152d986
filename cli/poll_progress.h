#pragma once
// What talvarc-cli poll tells as its poller goes: one line on stderr for
// each event, one at a time, from every line at once.
#include <cstdio>
#include <mutex>
#include <string>

#include "poller.h"
#include "stands_on_poll.h"

namespace talvik::cli {

class PollProgress : public PollerEvents {
 public:
  explicit PollProgress(std::FILE* err) : err_(err) {}

  void Joined(const QString& round, const PollerId& who, int lines, int leaseSeconds) override;
  void NodeEnded(PolledNodeEnd end, const std::string& name, const std::string& serial, double seconds, int tries,
                 const std::string& why) override;
  void Released(int nodes) override;
  void RoundEnded(const QString& round, int done, int failed) override;
  void LeftForOthers(int nodes) override;
  void Error(const std::string& text) override;

 private:
  std::mutex mutex_;
  std::FILE* err_;
};

}  // namespace talvik::cli
