/*
 * Plays a serial line in memory: a send queues the responder's answer at once, and a receive takes
 * bytes from the front of that queue. One queue serves every port and is not emptied by an open or
 * close, so unread bytes go to the next receive.
 */
#include "fake_meter_line.h"

#include <algorithm>

namespace talvik::testing {

int FakeMeterLine::OpenCom(std::uint8_t port, std::uint32_t baud, std::uint8_t, std::uint8_t, std::uint8_t) {
  opened.push_back(port);
  openedBaud.push_back(baud);
  return 0;
}

int FakeMeterLine::CloseCom(std::uint8_t port) {
  closed.push_back(port);
  return 0;
}

int FakeMeterLine::SendBinary(std::uint8_t port, const std::uint8_t* data, std::uint16_t count) {
  SentRequest r{port, std::vector<std::uint8_t>(data, data + count)};
  if (responder) {
    // The responder runs before the request is recorded, so sent.size() inside it counts the
    // earlier requests: 4 during the fifth.
    if (auto answer = responder(r.bytes)) pending.insert(pending.end(), answer->begin(), answer->end());
  }
  sent.push_back(std::move(r));
  return count;
}

std::int16_t FakeMeterLine::ReceiveBinary(std::uint8_t, std::uint8_t* buffer, std::uint16_t, std::uint16_t count,
                                          std::uint16_t* report) {
  ++receives;
  const std::size_t n = std::min<std::size_t>(count, pending.size());
  std::copy_n(pending.begin(), n, buffer);
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
  if (report != nullptr) *report = n == count ? kReceiveComplete : kReceiveTimeout;
  return static_cast<std::int16_t>(n);
}

std::vector<std::uint8_t> FakeMeterLine::Answer(std::uint8_t address, std::uint8_t code, std::uint8_t byte3,
                                                std::uint8_t byte4, std::uint32_t value) {
  std::vector<std::uint8_t> a{0x23, address, code, byte3, byte4,
                              static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24), 0, 0x0D};
  unsigned sum = 0;
  for (int i = 0; i < 9; ++i) sum += a[static_cast<std::size_t>(i)];
  // The checksum covers the first nine bytes and the closing 0x0D. Answer(1, 8, 3, 0, 1003) has
  // the value bytes EB 03 00 00, the sum 285, and with 13 added 298, which leaves 0x2A.
  a[9] = static_cast<std::uint8_t>((sum + 0x0D) & 0xFF);
  return a;
}

}  // namespace talvik::testing
