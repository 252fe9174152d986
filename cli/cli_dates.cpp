/*
 * Turns the date words and digit forms of the command line into midnight PcDateTime values. The
 * current time comes in as an argument, so the result depends on the arguments alone. Text that
 * fits no form gives nullopt, which the helpers hand up to the caller.
 */
#include "cli_dates.h"

#include <charconv>

namespace talvik::cli {

namespace {

// Exactly `digits` decimal digits.
std::optional<int> Digits(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return std::nullopt;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use: "1a" yields 1 with end short of the
  // text, and is refused here.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return v;
}

PcDateTime Day(int year, int month, int day) { return PcDateTime{year, month, day, 0, 0, 0}; }

// From 1 March 2024 this gives 29 February 2024, from 1 January 2024 it gives 31 December 2023.
PcDateTime DayBefore(const PcDateTime& t) {
  if (t.day > 1) return Day(t.year, t.month, t.day - 1);
  const int month = t.month == 1 ? 12 : t.month - 1;
  const int year = t.month == 1 ? t.year - 1 : t.year;
  return Day(year, month, DaysInMonth(year, month));
}

PcDateTime FirstOfMonthBefore(const PcDateTime& t) {
  return t.month == 1 ? Day(t.year - 1, 12, 1) : Day(t.year, t.month - 1, 1);
}

// YYYY-MM, with the month 1..12.
std::optional<PcDateTime> ParseMonth(std::string_view text) {
  // The length test comes first, so the index and both substr calls stay inside the text.
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const auto year = Digits(text.substr(0, 4), 4);
  const auto month = Digits(text.substr(5, 2), 2);
  if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
  return Day(*year, *month, 1);
}

}  // namespace

std::optional<PcDateTime> ResolveDay(std::string_view text, const PcDateTime& now) {
  if (text == kToday) return Day(now.year, now.month, now.day);
  if (text == kYesterday) return DayBefore(now);
  if (text == kLastMonth) return FirstOfMonthBefore(now);
  if (text.size() != 10 || text[7] != '-') return std::nullopt;
  const auto month = ParseMonth(text.substr(0, 7));
  const auto day = Digits(text.substr(8, 2), 2);
  // The month has to be valid before DaysInMonth is asked; 2023-02-29 fails here.
  if (!month || !day || *day < 1 || *day > DaysInMonth(month->year, month->month)) return std::nullopt;
  return Day(month->year, month->month, *day);
}

std::optional<PcDateTime> ResolveMonth(std::string_view text, const PcDateTime& now) {
  if (auto month = ParseMonth(text)) return month;
  // Any day form is cut to its month: 2011-03-15 gives 1 March 2011.
  if (auto day = ResolveDay(text, now)) return Day(day->year, day->month, 1);
  return std::nullopt;
}

}  // namespace talvik::cli
