#pragma once
// The test's own end of the line: the device opened raw with termios.
#include <cstdint>
#include <string>
#include <vector>

namespace metersim_test {

using Bytes = std::vector<std::uint8_t>;

class RawLine {
 public:
  explicit RawLine(const std::string& path);
  ~RawLine();
  RawLine(const RawLine&) = delete;
  RawLine& operator=(const RawLine&) = delete;

  void Write(const Bytes& bytes);
  void Write(const std::string& text);
  // Reads until `count` bytes are in or the time is up.
  Bytes Read(std::size_t count, int timeoutMs);
  // Reads whatever comes within the time.
  Bytes ReadFor(int ms) { return Read(1u << 20, ms); }
  // Reads until `text` has arrived (or the time is up); returns all read.
  std::string ReadUntil(const std::string& text, int timeoutMs);
  // Sends a frame and reads one 11-byte answer.
  Bytes Ask(const Bytes& frame, int timeoutMs = 1000);

 private:
  int fd_ = -1;
};

// A request frame as the protocol describes it; the sum is worked out here,
// independently of both the program and the simulator.
Bytes Request(std::uint8_t address, std::uint8_t code, std::uint8_t byte3, std::uint8_t byte4,
              std::uint32_t value);
std::uint8_t Sum(const Bytes& frame);  // bytes 0..8 and 10, modulo 256
std::uint32_t Value(const Bytes& answer);  // bytes 5..8, little-endian
float RealValue(const Bytes& answer);
std::string Text(const Bytes& b);
long long NowMs();  // monotonic clock

}  // namespace metersim_test
