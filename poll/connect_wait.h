#pragma once
// The wait after a dial: the modem's result lines are read as they come,
// so the call goes on the moment CONNECT arrives instead of after a fixed
// wait. Plain C++ on the link's serial layer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "meter_link.h"

namespace talvik::poll {

inline constexpr int kConnectWaitMs = 35000;  // the window's Timer2

enum class CallResult { Connected, NoCarrier, Busy, NoAnswer, NoDialTone, Error, TimedOut, Stopped };

// The result a complete line of the modem names, or nothing (an echo, an
// empty line, anything else).
std::optional<CallResult> ModemResultOf(std::string_view line);

struct ConnectWaitClock {
  std::function<std::int64_t()> nowMs;          // a monotonic clock
  std::function<bool()> stopRequested;          // a signal came: give up
};

// Reads the line byte by byte until a result line ends (CR or LF), the
// wait has passed or a stop is asked for. Bytes after the CONNECT line stay
// on the line for the first exchange. Counts nothing in LinkCounters.
CallResult WaitForConnect(MeterLink& link, int waitMs, const ConnectWaitClock& clock);

}  // namespace talvik::poll
