#pragma once
// A thread on the master side of a test's pseudo-terminal that answers
// every 11-byte request. It ends in its destructor, also when a test fails.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pty_pair.h"

namespace talvik::testing {

// Answers each request on the master side from a callback (nullopt: silence).
class PtyMeter {
 public:
  using Responder = std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>&)>;
  PtyMeter(PtyPair& pty, Responder responder) : pty_(pty), responder_(std::move(responder)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~PtyMeter() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Requests() const { return requests_; }

 private:
  void Run() {
    std::vector<std::uint8_t> frame;
    while (!stop_) {
      pollfd p{pty_.Master(), POLLIN, 0};
      if (p.fd < 0 || ::poll(&p, 1, 20) <= 0) continue;
      std::uint8_t buf[64];
      const ssize_t n = ::read(p.fd, buf, sizeof buf);
      if (n <= 0) continue;
      for (ssize_t i = 0; i < n; ++i) {
        if (frame.empty() && buf[i] != 0x23) continue;
        frame.push_back(buf[i]);
        if (frame.size() == 11) {
          ++requests_;
          if (auto answer = responder_(frame)) pty_.Write(*answer);
          frame.clear();
        }
      }
    }
  }
  PtyPair& pty_;
  Responder responder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace talvik::testing
