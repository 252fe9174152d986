/*
 * Turns a picked date into the months, days and stamps a job requests. Range checks come before
 * the month arithmetic, which checks nothing itself, and BeginArchiveJob follows them because it
 * is the step that changes the status and the working date.
 */
#include "archive_plans.h"

#include <cmath>
#include <string>

#include "input_error.h"
#include "meter_parameters.h"

namespace talvik {

namespace {

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string MonthText(int year, int month) { return std::to_string(year) + "." + Two(month); }

[[noreturn]] void RefuseYear(const PcDateTime& picked) {
  throw InputError("Дата " + MonthText(picked.year, picked.month) + "." + Two(picked.day) +
                   " не может быть передана прибору: архивы читаются за " + std::to_string(kFirstStampYear) +
                   "-" + std::to_string(kLastStampYear) + " годы");
}

}  // namespace

ArchiveMonth MonthOf(int year, int month) { return ArchiveMonth{year - 2000, month, DaysInMonth(year, month)}; }

// January 2024 (yy 24) gives December 2023 (yy 23). January 2000 would give yy -1, which
// ArchiveStamp would wrap to a huge unsigned year; MakeDailyPlan refuses that month beforehand.
ArchiveMonth PreviousMonth(const ArchiveMonth& m) {
  return m.month == 1 ? MonthOf(m.yy + 2000 - 1, 12) : MonthOf(m.yy + 2000, m.month - 1);
}

MeterStamp ArchiveStamp(const ArchiveMonth& m, int day, int hour) {
  return MakeMeterStamp(static_cast<std::uint32_t>(m.yy), static_cast<std::uint32_t>(m.month),
                        static_cast<std::uint32_t>(day), static_cast<std::uint32_t>(hour), 0);
}

void RequireStampYear(const PcDateTime& picked) {
  if (picked.year < kFirstStampYear || picked.year > kLastStampYear) RefuseYear(picked);
}

DailyPlan MakeDailyPlan(const PcDateTime& picked, const PcDateTime& now) {
  RequireStampYear(picked);
  if (picked.year == kFirstStampYear && picked.month == 1) {
    throw InputError("Суточный архив за " + MonthText(picked.year, picked.month) +
                     " не может быть прочитан: интеграторы начала месяца (31.12.1999) не передаются прибору; "
                     "выберите месяц с 2000.02 по " + std::to_string(kLastStampYear) + ".12");
  }
  DailyPlan plan;
  plan.month = MonthOf(picked.year, picked.month);
  plan.selectedDay = picked.day;
  plan.previous = PreviousMonth(plan.month);
  // yy is 0..42 after the year check, so the PC's year is cut to two digits to match: 2024 % 100
  // is 24.
  plan.currentMonth = plan.month.month == now.month && plan.month.yy == now.year % 100;
  if (!plan.currentMonth) {
    plan.endMonth = plan.month;
    plan.endDay = plan.month.days;
  } else if (plan.selectedDay > 1) {
    // With the 15th picked in the current month, the end snapshot is that of the 14th.
    plan.endMonth = plan.month;
    plan.endDay = plan.selectedDay - 1;
  } else {
    // The day before the 1st is the last of the previous month.
    plan.endMonth = plan.previous;
    plan.endDay = plan.previous.days;
  }
  return plan;
}

int ReportingDay(const MeterValueTable& values) {
  const double v = std::trunc(values.Parameter(kReportingDayParameter));
  // Written as a negated "less than" so that NaN, which fails every comparison, also gives 0.
  // Converting such a value to int would be undefined.
  if (!(std::fabs(v) < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

ArchiveMonth BeginArchiveJob(JobHost& host, DateSelection& date, const std::string& readingText,
                             const PcDateTime& picked) {
  host.SetJobStatus(readingText);
  SelectDate(date, picked);
  // Has to follow SelectDate, which fills every field from the picked date and would overwrite the
  // short year.
  date.year = static_cast<std::uint16_t>(picked.year - 2000);
  return MonthOf(picked.year, picked.month);
}

}  // namespace talvik
