#pragma once
// The days a month's summary covers: the calendar month, or with a meter's
// reporting day R the month's record as the monthly job addresses it, from
// the day after R of the month before to R of the month (R past a month's
// end stands for its last day). Its text as the heading prints it. Plain C++.
#include <string>
#include <vector>

#include "calendar.h"

namespace talvik::summary {

struct SummaryPeriod {
  PcDateTime first;       // 00:00 of the first day
  PcDateTime last;        // the last day; the period ends at its 24:00
  int reportingDay = 0;   // 0: the calendar month
};

// For ordering periods: first day, last day, reporting day.
long long PeriodKey(const SummaryPeriod& period);

SummaryPeriod CalendarPeriod(int year, int month);
// A reporting day outside 1..31 gives the calendar month.
SummaryPeriod ReportingPeriod(int year, int month, int reportingDay);

// The days from first to last.
std::vector<PcDateTime> PeriodDays(const SummaryPeriod& period);
// The day whose end snapshot opens the period (the day before its first).
PcDateTime OpeningDay(const SummaryPeriod& period);

// "с 01.02.2023 00:00 по 28.02.2023 24:00".
std::string PeriodText(const SummaryPeriod& period);
// "DD.MM.YYYY" and "YYYY-MM-DD hh:mm:ss" of a PC time.
std::string DateText(const PcDateTime& t);
std::string StampText(const PcDateTime& t);
// The days as "19.01–30.01, 02.02": runs of two or more joined by a dash.
std::string DaysText(const std::vector<PcDateTime>& days);

}  // namespace talvik::summary
