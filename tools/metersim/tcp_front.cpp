#include "tcp_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace metersim {

namespace {

constexpr int kPollMs = 50;  // how soon the thread sees the end of the run
constexpr std::uint8_t kFrameStart = '#';
constexpr std::uint8_t kFrameEnd = 0x0D;
constexpr std::size_t kFrameLength = 11;

std::runtime_error Error(const std::string& what) { return std::runtime_error(what + ": " + std::strerror(errno)); }

// Request frames in the client's bytes, however they are cut.
class RequestCounter {
 public:
  // The number of requests complete after these bytes.
  long Feed(const std::uint8_t* p, std::size_t n) {
    pending_.append(reinterpret_cast<const char*>(p), n);
    while (pending_.size() >= kFrameLength) {
      if (static_cast<std::uint8_t>(pending_[0]) == kFrameStart &&
          static_cast<std::uint8_t>(pending_[kFrameLength - 1]) == kFrameEnd) {
        ++count_;
        pending_.erase(0, kFrameLength);
      } else {
        // Gives up one byte at a time, so a frame behind stray bytes is still found: with one
        // stray byte in front, the match comes at the twelfth byte. At most 10 bytes stay pending
        // between calls.
        pending_.erase(0, 1);
      }
    }
    return count_;
  }

 private:
  std::string pending_;
  long count_ = 0;
};

// Continues after partial writes and waits while the descriptor is full. On false, part of the
// data may already have been written.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd q{fd, POLLOUT, 0};
      poll(&q, 1, kPollMs);
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

TcpFront::TcpFront(TcpFrontOptions options) : o_(options) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw Error("сокет (socket)");
  const int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(o_.port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other address
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    const std::runtime_error e = Error("--tcp-listen " + std::to_string(o_.port));
    close(listenFd_);
    throw e;
  }
  if (listen(listenFd_, 4) != 0) throw Error("прием соединений (listen)");
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

TcpFront::~TcpFront() {
  stop_ = true;
  // The thread polls listenFd_, so it must have ended before the socket is closed. lineFd_ is not
  // closed here and remains the caller's.
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
}

void TcpFront::Start(int lineFd) {
  // Set before the thread exists, since Run reads it without a lock. Call Start once only:
  // assigning to a std::thread that is still joinable terminates the program.
  lineFd_ = lineFd;
  thread_ = std::thread([this] { Run(); });
}

void TcpFront::Run() {
  std::uint8_t discard[512];
  while (!stop_) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {lineFd_, POLLIN, 0}};
    if (poll(p, 2, kPollMs) <= 0) continue;
    // What the meter says with nobody connected is lost, as on a converter.
    if (p[1].revents & POLLIN) (void)!read(lineFd_, discard, sizeof discard);
    if (!(p[0].revents & POLLIN)) continue;
    // The system completes the connection from the backlog, so the client can already be connected
    // and sending during this delay.
    if (o_.connectDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o_.connectDelayMs));
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    close(client);
  }
}

void TcpFront::Serve(int client) {
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  RequestCounter requests;
  // Every byte inverted spoils any answer's sum (ten bytes summed against the
  // eleventh move apart by 9 * 255, never 0 modulo 256), however it is split.
  const bool garble = served_++ < o_.garbleConnections;
  std::uint8_t buf[512];
  while (!stop_) {
    pollfd p[3] = {{client, POLLIN, 0}, {lineFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    if (poll(p, 3, kPollMs) <= 0) continue;
    if (p[2].revents & POLLIN) {
      // One client at a time: a second one is closed at once.
      const int other = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (other >= 0) close(other);
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) return;  // the client has gone
      if (o_.dropAfterRequests >= 0) {
        // Only what completes no more than N requests reaches the meter.
        for (ssize_t i = 0; i < n; ++i) {
          if (requests.Feed(buf + i, 1) > o_.dropAfterRequests) return;
          if (!WriteAll(lineFd_, buf + i, 1)) return;
        }
      } else if (!WriteAll(lineFd_, buf, static_cast<std::size_t>(n))) {
        return;
      }
    }
    if (p[1].revents & POLLIN) {
      const ssize_t n = read(lineFd_, buf, sizeof buf);
      if (garble)
        for (ssize_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(~buf[i]);
      if (n > 0 && !WriteAll(client, buf, static_cast<std::size_t>(n))) return;
    }
  }
}

}  // namespace metersim
