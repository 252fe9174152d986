#pragma once
// The dates of the command line: YYYY-MM-DD for a day, YYYY-MM for a month,
// or the words today, yesterday and last-month, taken from the PC's clock.
#include <optional>
#include <string_view>

#include "calendar.h"
#include "picked_date.h"
#include "stands_on_poll.h"

namespace talvik::cli {

inline constexpr std::string_view kToday = "today";
inline constexpr std::string_view kYesterday = "yesterday";
inline constexpr std::string_view kLastMonth = "last-month";

// The day a --hourly value names, at midnight; nothing when it names none.
// last-month gives the first day of the month before.
std::optional<PcDateTime> ResolveDay(std::string_view text, const PcDateTime& now);
// The month a --daily or --monthly value names, as its first day; a day
// (YYYY-MM-DD, today, yesterday) names its month.
std::optional<PcDateTime> ResolveMonth(std::string_view text, const PcDateTime& now);
// The date the window's picker would hold for an archive of that month is
// poll's PickedForMonth (picked_date.h), the one a node's session gives.

}  // namespace talvik::cli
