#pragma once
// The three command lines the program writes to the PC's GSM modem. Each
// fills the first 52 response bytes with 0x01, sends its bytes from its own
// buffer (never the request, which a running exchange may send again) in
// one SendBinary on the link's port and reads nothing:
// the modem's replies stay on the line for the next exchange's pre-read.
// None touches the counters or the failure flag.
#include <string>

#include "meter_link.h"

namespace talvik {

inline constexpr std::size_t kDialTextLength = 15;
inline constexpr std::size_t kModemFillLength = 52;

// The first 15 bytes of the phone text (blanks after a shorter one, which a
// modem skips in a dial line), then CR: always 16 bytes.
void SendDialCommand(MeterLink& link, const std::string& phoneText);
// "+++", no CR: back to command mode once the guard time has passed.
void SendEscape(MeterLink& link);
// "ATH" and CR.
void SendHangUp(MeterLink& link);

}  // namespace talvik
