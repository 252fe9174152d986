/*
 * Works out the first and last day a month's summary covers, and turns days and times into text. A
 * period is built once from a year, a month and perhaps a reporting day, then walked day by day or
 * printed. Stepping goes through two helpers that carry over month and year ends.
 */
#include "summary_period.h"

#include <algorithm>
#include <cstdio>

#include "archive_plans.h"
#include "text_format.h"

namespace talvik::summary {

namespace {

const char kPeriod[] = "с %s 00:00 по %s 24:00";
const char kRunDash[] = "–";

PcDateTime NextDay(PcDateTime d) {
  if (++d.day > DaysInMonth(d.year, d.month)) {
    d.day = 1;
    if (++d.month > 12) d.month = 1, ++d.year;
  }
  return d;
}

PcDateTime PreviousDay(PcDateTime d) {
  if (--d.day < 1) {
    if (--d.month < 1) d.month = 12, --d.year;
    // Needs the month already stepped back: from 1 March 2023 it gives 28, February's length.
    d.day = DaysInMonth(d.year, d.month);
  }
  return d;
}

bool SameDay(const PcDateTime& a, const PcDateTime& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

std::string DayMonth(const PcDateTime& d) { return FormatInt2(d.day) + "." + FormatInt2(d.month); }

}  // namespace

long long PeriodKey(const SummaryPeriod& p) {
  // Each day becomes an eight-digit yyyymmdd number, so comparing keys compares first days, then
  // last days, then reporting days.
  const auto day = [](const PcDateTime& d) { return (d.year * 100LL + d.month) * 100 + d.day; };
  return (day(p.first) * 100000000LL + day(p.last)) * 100 + p.reportingDay;
}

SummaryPeriod CalendarPeriod(int year, int month) {
  return {PcDateTime{year, month, 1, 0, 0, 0}, PcDateTime{year, month, DaysInMonth(year, month), 0, 0, 0}, 0};
}

SummaryPeriod ReportingPeriod(int year, int month, int day) {
  if (day < 1 || day > 31) return CalendarPeriod(year, month);
  const ArchiveMonth before = PreviousMonth(MonthOf(year, month));
  // The day is cut to each month's length separately: for day 30 in March 2023 the month before
  // closes on 28 February, so the period runs from 1 to 30 March.
  const PcDateTime closesBefore{2000 + before.yy, before.month, std::min(day, before.days), 0, 0, 0};
  return {NextDay(closesBefore), PcDateTime{year, month, std::min(day, DaysInMonth(year, month)), 0, 0, 0}, day};
}

std::vector<PcDateTime> PeriodDays(const SummaryPeriod& p) {
  std::vector<PcDateTime> days;
  // The cap of 62 ends the walk if last lies before first.
  for (PcDateTime d = p.first; days.size() < 62; d = NextDay(d)) {
    days.push_back(d);
    if (SameDay(d, p.last)) break;
  }
  return days;
}

PcDateTime OpeningDay(const SummaryPeriod& p) { return PreviousDay(p.first); }

std::string DateText(const PcDateTime& t) { return FormatInt2(t.day) + "." + FormatInt2(t.month) + "." + FormatInt4(t.year); }

std::string StampText(const PcDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

std::string PeriodText(const SummaryPeriod& p) {
  char text[96];
  std::snprintf(text, sizeof text, kPeriod, DateText(p.first).c_str(), DateText(p.last).c_str());
  return text;
}

std::string DaysText(const std::vector<PcDateTime>& days) {
  std::string text;
  for (std::size_t i = 0; i < days.size();) {
    std::size_t j = i;
    while (j + 1 < days.size() && SameDay(NextDay(days[j]), days[j + 1])) ++j;
    if (!text.empty()) text += ", ";
    text += DayMonth(days[i]);
    if (j > i) text += kRunDash + DayMonth(days[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace talvik::summary
