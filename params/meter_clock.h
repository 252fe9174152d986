#pragma once
// The meter's clock as one stamp (YY·10^8 + MM·10^6 + DD·10^4 + hh·100 + mm,
// and the seconds beside it) and the same as a date and time: the one
// conversion the store, the summary and the attention list use. Plain C++.
#include "calendar.h"
#include "exchange.h"
#include "meter_frame.h"

namespace talvik {

inline PcDateTime MeterClockTime(const ClockReading& c) {
  const MeterStamp s = c.stamp;
  return PcDateTime{2000 + static_cast<int>(s / 100000000u), static_cast<int>(s / 1000000u % 100u),
                    static_cast<int>(s / 10000u % 100u), static_cast<int>(s / 100u % 100u), static_cast<int>(s % 100u),
                    c.seconds};
}

inline ClockReading MeterClockAt(const PcDateTime& t, bool ok) {
  ClockReading c;
  c.stamp = MakeMeterStamp(static_cast<std::uint32_t>(t.year - 2000), static_cast<std::uint32_t>(t.month),
                           static_cast<std::uint32_t>(t.day), static_cast<std::uint32_t>(t.hour),
                           static_cast<std::uint32_t>(t.minute));
  c.seconds = static_cast<std::uint8_t>(t.second);
  c.ok = ok;
  return c;
}

}  // namespace talvik
