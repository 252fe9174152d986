#include "connect_wait.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace talvik::poll {

namespace {

struct ResultWord {
  std::string_view text;
  CallResult result;
};

// The verbose result words a dial can end in.
constexpr std::array<ResultWord, 6> kResultWords{{
    {"CONNECT", CallResult::Connected},
    {"NO CARRIER", CallResult::NoCarrier},
    {"BUSY", CallResult::Busy},
    {"NO ANSWER", CallResult::NoAnswer},
    {"NO DIALTONE", CallResult::NoDialTone},
    {"ERROR", CallResult::Error},
}};

// Short reads, so that CONNECT is seen within a few milliseconds.
constexpr std::uint16_t kPollMs = 50;
constexpr std::size_t kMaxLine = 128;  // a longer line is noise

}  // namespace

std::optional<CallResult> ModemResultOf(std::string_view line) {
  for (const ResultWord& w : kResultWords) {
    if (line.substr(0, w.text.size()) != w.text) continue;
    // "CONNECT 9600", "CONNECT/ARQ", but not "CONNECTED" or "ERRORS".
    const std::string_view rest = line.substr(w.text.size());
    if (rest.empty() || rest.front() == ' ' || rest.front() == '/') return w.result;
  }
  return std::nullopt;
}

CallResult WaitForConnect(MeterLink& link, int waitMs, const ConnectWaitClock& clock) {
  const std::int64_t deadline = clock.nowMs() + waitMs;
  std::string line;
  for (;;) {
    if (clock.stopRequested && clock.stopRequested()) return CallResult::Stopped;
    const std::int64_t left = deadline - clock.nowMs();
    if (left <= 0) return CallResult::TimedOut;
    std::uint8_t byte = 0;
    std::uint16_t report = 0;
    const auto wait = static_cast<std::uint16_t>(std::min<std::int64_t>(left, kPollMs));
    const std::int16_t got = link.serial->ReceiveBinary(link.session.portNumber, &byte, wait, 1, &report);
    if (got < 0) return CallResult::Error;  // the port failed: no call can come
    if (got == 0) continue;
    if (byte == '\r' || byte == '\n') {
      if (const auto result = ModemResultOf(line)) return *result;
      line.clear();
    } else if (line.size() < kMaxLine) {
      line += static_cast<char>(byte);
    }
  }
}

}  // namespace talvik::poll
