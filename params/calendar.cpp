/*
 * Turns calendar dates into day numbers and month lengths, and fills the shared date fields from
 * both.
 */
#include "calendar.h"

#include <chrono>

namespace talvik {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month 0 or 13 gives 0 days and never reaches the table.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

double ToDateNumber(const PcDateTime& t) {
  using namespace std::chrono;
  const sys_days base = year{1899} / December / day{30};
  const sys_days d = year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
  const double days = static_cast<double>((d - base).count());
  // Noon on 1 January 1900 gives 2.5: two whole days after the base date, and 43200 of 86400
  // seconds.
  return days + (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
}

void SelectDate(DateSelection& selection, const PcDateTime& t) {
  selection.date = ToDateNumber(t);
  selection.year = static_cast<std::uint16_t>(t.year);
  selection.month = static_cast<std::uint16_t>(t.month);
  selection.day = static_cast<std::uint16_t>(t.day);
  selection.daysInMonth = static_cast<std::uint8_t>(DaysInMonth(t.year, t.month));
}

}  // namespace talvik
