#pragma once
// PC date and time as the jobs see it, the window's date fields, and the
// Gregorian calendar rules the jobs need.
#include <cstdint>

namespace talvik {

struct PcDateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The window's shared date fields, written by the date picker and by each
// archive job (which keeps year - 2000 in year).
struct DateSelection {
  double date = 0.0;  // days since 30 December 1899, fraction = time of day
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint8_t daysInMonth = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 30 December 1899 of a date (time of day in the fraction).
double ToDateNumber(const PcDateTime& t);
// Fills every field of the selection from a date.
void SelectDate(DateSelection& selection, const PcDateTime& t);

}  // namespace talvik
