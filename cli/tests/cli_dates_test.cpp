// The dates of the command line, worked out by hand from the calendar.
#include <gtest/gtest.h>

#include "cli_dates.h"

namespace talvik::cli {
namespace {

// Where valid is false the test stops before the date fields, so those rows hold zeros.
struct DayCase {
  const char* text;
  PcDateTime now;
  bool valid;
  int year, month, day;
};

TEST(CliDatesTest, DaysOfTheHourlyOption) {
  const PcDateTime midMarch{2011, 3, 15, 10, 20, 30};
  // Five minutes into the year, so that "yesterday" has to step back over day, month and year at
  // once.
  const PcDateTime newYear{2012, 1, 1, 0, 5, 0};
  const PcDateTime leapMarch{2012, 3, 1, 8, 0, 0};
  // The malformed rows each break one rule: "+011-03-02" has the right length and dashes but a
  // sign that a lenient number parser would take.
  const DayCase cases[] = {
      {"2011-03-02", midMarch, true, 2011, 3, 2},
      {"today", midMarch, true, 2011, 3, 15},
      {"yesterday", midMarch, true, 2011, 3, 14},
      {"yesterday", newYear, true, 2011, 12, 31},
      {"yesterday", leapMarch, true, 2012, 2, 29},
      {"last-month", newYear, true, 2011, 12, 1},
      {"2012-02-29", midMarch, true, 2012, 2, 29},
      {"2011-02-29", midMarch, false, 0, 0, 0},  // not a leap year
      {"2011-04-31", midMarch, false, 0, 0, 0},
      {"2011-13-01", midMarch, false, 0, 0, 0},
      {"2011-00-10", midMarch, false, 0, 0, 0},
      {"2011-3-2", midMarch, false, 0, 0, 0},
      {"2011-03-02x", midMarch, false, 0, 0, 0},
      {"+011-03-02", midMarch, false, 0, 0, 0},
      {"Today", midMarch, false, 0, 0, 0},
      {"", midMarch, false, 0, 0, 0},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto day = ResolveDay(c.text, c.now);
    // Must be an ASSERT, as the result is dereferenced below.
    ASSERT_EQ(day.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(day->year, c.year);
    EXPECT_EQ(day->month, c.month);
    EXPECT_EQ(day->day, c.day);
    // The time of day is dropped: "today" asked at 10:20:30 still gives hour 0.
    EXPECT_EQ(day->hour, 0);
  }
}

// Every accepted text ends on day 1, even a full date: 2011-03-02 gives 2011-03-01. "last-month"
// in January gives December of the year before.
TEST(CliDatesTest, MonthsOfTheDailyAndMonthlyOptions) {
  const PcDateTime january{2011, 1, 20, 9, 0, 0};
  const DayCase cases[] = {
      {"2011-03", january, true, 2011, 3, 1},
      {"last-month", january, true, 2010, 12, 1},
      {"today", january, true, 2011, 1, 1},
      {"2011-03-02", january, true, 2011, 3, 1},
      {"2011-3", january, false, 0, 0, 0},
      {"2011-13", january, false, 0, 0, 0},
      {"201-03", january, false, 0, 0, 0},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto month = ResolveMonth(c.text, c.now);
    ASSERT_EQ(month.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(month->year, c.year);
    EXPECT_EQ(month->month, c.month);
    EXPECT_EQ(month->day, c.day);
  }
}

// Inside the current month the picked day is today's, 8, but at hour 0; any other month keeps its
// day 1. Both year and month must match.
TEST(CliDatesTest, PickedDayIsTodayOnlyInsideTheCurrentMonth) {
  const PcDateTime now{2011, 4, 8, 14, 5, 7};
  const PcDateTime current = PickedForMonth({2011, 4, 1, 0, 0, 0}, now);
  EXPECT_EQ(current.day, 8);
  EXPECT_EQ(current.hour, 0);
  EXPECT_EQ(PickedForMonth({2011, 3, 1, 0, 0, 0}, now).day, 1);
  EXPECT_EQ(PickedForMonth({2010, 4, 1, 0, 0, 0}, now).day, 1);  // same month, another year
}

}  // namespace
}  // namespace talvik::cli
