#pragma once
// A pseudo-terminal pair for tests of the Qt serial layer, and a thread on
// its master side that answers every 11-byte request. Both end in their
// destructors, also when a test fails.
#include <pty.h>
#include <poll.h>
#include <termios.h>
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

namespace talvik::testing {

class PtyPair {
 public:
  PtyPair() {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    slavePath_ = name;
  }
  ~PtyPair() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Write(const std::vector<std::uint8_t>& bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write failed");
    }
  }
  // What the master has received within timeoutMs, up to max bytes.
  std::vector<std::uint8_t> Read(std::size_t max, int timeoutMs) const {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < max) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buf[256];
      const ssize_t n = ::read(master_, buf, std::min(sizeof buf, max - out.size()));
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;  // held so that the line stays up between opens of the slave
  std::string slavePath_;
};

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
