/*
 * Opens a terminal device without blocking, moves bytes over it against deadlines, and builds and
 * decodes the 11-byte frames it carries. The byte forms of Write() and Read() hold the poll loops
 * on which the other transfers are built. A read that runs out of time returns what it has, so
 * callers judge by the size, while a failed or stuck write throws.
 */
#include "raw_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace metersim_test {

namespace {
// A simulator that stops reading must fail the test, not hang it.
constexpr long long kWriteTimeoutMs = 5000;
}  // namespace

RawLine::RawLine(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path);
  termios t{};
  tcgetattr(fd_, &t);
  // Raw mode turns off echo, line editing and XON/XOFF handling, which would swallow or change
  // bytes such as 0D, 11 and 13.
  cfmakeraw(&t);
  tcsetattr(fd_, TCSANOW, &t);
}

RawLine::~RawLine() {
  if (fd_ >= 0) close(fd_);
}

void RawLine::Write(const Bytes& bytes) {
  std::size_t done = 0;
  const long long deadline = NowMs() + kWriteTimeoutMs;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so done marks where the next one goes on.
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("write to the line failed");
    const long long left = deadline - NowMs();
    if (left <= 0) throw std::runtime_error("write to the line timed out");
    pollfd p{fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

void RawLine::Write(const std::string& text) { Write(Bytes(text.begin(), text.end())); }

Bytes RawLine::Read(std::size_t count, int timeoutMs) {
  Bytes out;
  const long long deadline = NowMs() + timeoutMs;
  while (out.size() < count) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buf[256];
    // Bytes beyond count stay on the line for the next call; tests rely on this to find noise or a
    // second answer.
    const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - out.size()));
    if (n > 0) out.insert(out.end(), buf, buf + n);
  }
  return out;
}

std::string RawLine::ReadUntil(const std::string& text, int timeoutMs) {
  std::string got;
  const long long deadline = NowMs() + timeoutMs;
  while (got.find(text) == std::string::npos) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    // Reading one byte at a time leaves whatever follows the text unread.
    const Bytes b = Read(1, static_cast<int>(left));
    got.append(b.begin(), b.end());
  }
  return got;
}

Bytes RawLine::Ask(const Bytes& frame, int timeoutMs) {
  Write(frame);
  return Read(11, timeoutMs);
}

std::uint8_t Sum(const Bytes& f) {
  // Taking byte 10 first makes at() throw on a frame that is too short. Byte 9 is the sum itself
  // and is left out: 23+00+05+09+0D gives 3E.
  unsigned s = f.at(10);
  for (int i = 0; i < 9; ++i) s += f.at(i);
  return static_cast<std::uint8_t>(s);
}

Bytes Request(std::uint8_t address, std::uint8_t code, std::uint8_t byte3, std::uint8_t byte4,
              std::uint32_t value) {
  Bytes f = {0x23, address, code, byte3, byte4,
             static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24), 0, 0x0D};
  f[9] = Sum(f);
  return f;
}

std::uint32_t Value(const Bytes& a) {
  return static_cast<std::uint32_t>(a.at(5)) | static_cast<std::uint32_t>(a.at(6)) << 8 |
         static_cast<std::uint32_t>(a.at(7)) << 16 | static_cast<std::uint32_t>(a.at(8)) << 24;
}

float RealValue(const Bytes& a) {
  const std::uint32_t bits = Value(a);
  float f;
  // Copies the bits without converting the number: 0x3F800000 becomes 1.0.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace metersim_test
