#pragma once
// The dates of the command line: YYYY-MM-DD for a day, YYYY-MM for a month,
// or the words today, yesterday and last-month, taken from the PC's clock.
#include <optional>
#include <string_view>

#include "calendar.h"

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
// The date the window's picker would hold for an archive of that month: the
// PC's today inside the current month, else the month's first day. Only the
// daily job looks at the day, and only in the current month.
PcDateTime PickedForMonth(const PcDateTime& month, const PcDateTime& now);

}  // namespace talvik::cli
