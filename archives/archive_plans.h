#pragma once
// Which records each archive job reads for the picked date: the month and
// its days, the end day of the daily job, the previous month, the reporting
// day of the monthly job, and the dates whose stamps cannot be carried.
#include <cstdint>
#include <string>

#include "calendar.h"
#include "job_host.h"
#include "meter_frame.h"
#include "meter_values.h"

namespace talvik {

// A MeterStamp holds YY = year - 2000 in 32 bits: 2000..2042 fit.
inline constexpr int kFirstStampYear = 2000;
inline constexpr int kLastStampYear = 2042;
// Daily and monthly records and snapshots are addressed with this hour.
inline constexpr int kDayRecordHour = 23;
inline constexpr std::uint16_t kMonthRecordSlot = 23;

struct ArchiveMonth {
  int yy = 0;     // year - 2000
  int month = 0;  // 1..12
  int days = 0;   // days of that month
};

ArchiveMonth MonthOf(int year, int month);
// The month before; before January, December of the year before.
ArchiveMonth PreviousMonth(const ArchiveMonth& m);

// yy, month, day, hour and minute 0. A day or hour outside its range is
// carried as the arithmetic gives it (modulo 2^32).
MeterStamp ArchiveStamp(const ArchiveMonth& m, int day, int hour);

// Throws InputError unless the picked year is 2000..2042 (hourly, monthly).
void RequireStampYear(const PcDateTime& picked);

struct DailyPlan {
  ArchiveMonth month;         // the selected month; N = month.days
  int selectedDay = 0;
  bool currentMonth = false;  // month and two-digit year equal the PC's
  // Day E of the end snapshot and its month. Current month: the day before
  // the selected one; with the 1st selected that is the last day of the
  // previous month (never a day 0). Other months: N of the month itself.
  ArchiveMonth endMonth;
  int endDay = 0;
  ArchiveMonth previous;      // start snapshot at its last day L = previous.days
};

// Throws InputError when a stamp of the plan cannot be carried: a year
// outside 2000..2042, or January 2000, whose start snapshot lies in 1999.
DailyPlan MakeDailyPlan(const PcDateTime& picked, const PcDateTime& now);

// Entry 3 ("Отчетный день") truncated toward zero; not a number, or beyond
// 32 bits, gives 0.
int ReportingDay(const MeterValueTable& values);

// The start of every job, once the picked date has passed the job's own
// checks: the reading text, then the working date (every field from the
// picked date, then the year minus 2000, as the jobs leave it). Returns the
// picked month.
ArchiveMonth BeginArchiveJob(JobHost& host, DateSelection& date, const std::string& readingText,
                             const PcDateTime& picked);

}  // namespace talvik
