#pragma once
// The link side of Start and Stop, and the port handling at start-up and
// close. The window runs the steps in its order and adds its own around them.
#include <array>
#include <cstdint>
#include <string>

#include "meter_link.h"

namespace talvik {

struct SpeedItem {
  const char* text;
  std::uint32_t baud;
};

inline constexpr std::array<SpeedItem, 9> kSpeedList{{
    {"600,N,8,1", 600},
    {"1200,N,8,1", 1200},
    {"2400,N,8,1", 2400},
    {"4800,N,8,1", 4800},
    {"9600,N,8,1", 9600},
    {"19200,N,8,1", 19200},
    {"38400,N,8,1", 38400},
    {"57600,N,8,1", 57600},
    {"115200,N,8,1", 115200},
}};
inline constexpr int kDefaultSpeedIndex = 8;
inline constexpr std::uint8_t kStartupPort = 1;
inline constexpr std::uint32_t kStartupBaud = 9600;
inline constexpr std::uint8_t kDataBits = 8;
inline constexpr std::uint8_t kParityNone = 0;
inline constexpr std::uint8_t kOneStopBit = 0;

// Start, step 1: counters zeroed, the failure flag left as it is; what the
// link learned of the line and the meter's echo is forgotten (another
// meter or adapter may answer).
void ZeroCounters(MeterLink& link);
// Start, steps 4 and 5: the box's text as an integer, low 8 bits kept.
// Throws InputError for a text that is not an integer.
std::uint8_t ParseLinkByte(const std::string& text);
// Start, step 6: close the chosen port three times.
void CloseChosenPort(MeterLink& link);
// Start, step 8: open at the speed of the list index; no open outside 0..8.
// False only when an open was made and failed (the serial layer's
// OpenFailure then says why).
bool OpenAtSpeedIndex(MeterLink& link, int speedIndex);
// Stop, step 2, and the close handler: close the link's port.
void CloseLinkPort(MeterLink& link);
// Window creation: port 1 at 9600 baud before anything is chosen.
void OpenStartupPort(MeterLink& link);

}  // namespace talvik
