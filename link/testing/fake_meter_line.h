#pragma once
// An in-process line for tests of the exchange and the jobs: every request
// sent is recorded, and the answer comes from a callback (or none at all).
// No timing: a receive returns at once with what is queued.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "serial_library.h"

namespace talvik::testing {

struct SentRequest {
  std::uint8_t port = 0;
  std::vector<std::uint8_t> bytes;
};

class FakeMeterLine : public SerialLibrary {
 public:
  // Returns the 11 answer bytes to queue for a request, or nothing (silence).
  using Responder = std::function<std::optional<std::vector<std::uint8_t>>(const std::vector<std::uint8_t>& request)>;

  int OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t, std::uint8_t, std::uint8_t) override;
  int CloseCom(std::uint8_t port) override;
  int SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) override;
  std::int16_t ReceiveBinary(std::uint8_t port, std::uint8_t* buffer, std::uint16_t timeoutMs, std::uint16_t count,
                             std::uint16_t* report) override;

  // Builds an answer frame with a correct checksum: '#', address, code,
  // byte3, byte4 and the 32-bit value.
  static std::vector<std::uint8_t> Answer(std::uint8_t address, std::uint8_t code, std::uint8_t byte3,
                                          std::uint8_t byte4, std::uint32_t value);

  Responder responder;
  std::vector<SentRequest> sent;
  std::vector<std::uint8_t> opened;   // ports opened, in order
  std::vector<std::uint32_t> openedBaud;
  std::vector<std::uint8_t> closed;   // ports closed, in order
  std::deque<std::uint8_t> pending;   // bytes waiting to be received
  int receives = 0;
};

}  // namespace talvik::testing
