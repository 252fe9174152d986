#pragma once
// The meter's clock: read and shown on two labels, or set from the PC's
// clock. Neither touches the failure flag, the status text or the progress.
#include <cstdint>
#include <string>

#include "job_host.h"
#include "exchange.h"
#include "job_result.h"
#include "meter_frame.h"
#include "meter_link.h"

namespace talvik {

inline constexpr int kFirstStampYear = 2000;
inline constexpr int kLastStampYear = 2042;  // the largest year a MeterStamp holds

struct ClockTexts {
  std::string date;
  std::string time;
};

// The two label texts of a stamp and its seconds byte.
ClockTexts ClockTextsFor(MeterStamp v, std::uint8_t seconds);

// What the clock read did, and the reading it showed: the one the current
// values keep as the meter's clock.
struct ClockReadResult : JobResult {
  ClockReading reading;
};

// ReadClock, then Label40 and Label41 show what the response holds, whether
// or not the exchange succeeded.
ClockReadResult RunClockReadJob(MeterLink& link, JobHost& host);

// SetClock from host.Now(). A PC year outside 2000..2042 cannot be carried by
// the stamp and is refused with InputError before any exchange: a wrong
// clock in the meter would spoil every archive record it writes.
JobResult RunClockSetJob(MeterLink& link, JobHost& host);
// The exchanges of the clock set.
inline constexpr int kClockSetExchanges = 1;

}  // namespace talvik
