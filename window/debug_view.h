#pragma once
// The lines of the off-screen debug view (view_read): the first twelve bytes
// of the last answer and the link's receive bookkeeping; then, once the link
// has learned or turned away anything, the request bytes this meter echoes
// ("echo="), the answers turned away ("rej=") and the line's own echo.
#include <string>
#include <vector>

#include "meter_link.h"

namespace talvik {

// Bytes 5 to 8 as a single-precision number: rounded to 10 significant
// digits, 4 decimals in fixed form; the exponent form once the integer part
// has more than 10 digits.
std::string DebugViewNumber(float value, char separator);

std::vector<std::string> DebugViewLines(const MeterLink& link, char separator);

}  // namespace talvik
