#pragma once
// A raw pseudo-terminal pair for tests: the program under test opens the
// slave as its serial device, the test plays the far end on the master.
// Both sides close in the destructor, also when a test fails.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvik::testing {

class PtyPair {
 public:
  PtyPair() {
    // Raw before the program opens it: a fresh line echoes and turns CR into LF.
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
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
  int Slave() const { return slave_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Bytes towards the program.
  void Write(const std::vector<std::uint8_t>& bytes) const {
    Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  void Write(std::string_view bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write failed");
    }
  }

  // What the program sent within timeoutMs, up to max bytes. whileWaiting,
  // when given, runs between short polls (a test's event loop).
  std::vector<std::uint8_t> Read(std::size_t max, int timeoutMs, const std::function<void()>& whileWaiting = {}) const {
    std::vector<std::uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < max) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master_, POLLIN, 0};
      const int slice = whileWaiting ? std::min<int>(10, static_cast<int>(left.count())) : static_cast<int>(left.count());
      if (::poll(&p, 1, slice) > 0 && (p.revents & POLLIN)) {
        std::uint8_t buf[256];
        const ssize_t n = ::read(master_, buf, std::min(sizeof buf, max - out.size()));
        if (n > 0) out.insert(out.end(), buf, buf + n);
        else if (!whileWaiting) break;
      } else if (!whileWaiting) {
        break;
      }
      if (whileWaiting) whileWaiting();
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;  // held so that the line stays up between opens of the slave
  std::string slavePath_;
};

}  // namespace talvik::testing
