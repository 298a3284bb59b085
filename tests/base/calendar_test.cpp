/*
 * Checks the conversions between civil dates and counts of days or seconds since 1970-01-01, in
 * both directions. Fixed dates cover the borders, a walk through three centuries compares with
 * std::chrono, and further cases cover times before the epoch and fields past their range.
 * Converting from a date carries such excess on, while converting to a date gives the normal form,
 * so only normal dates come back unchanged.
 */
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace datrel {
namespace {

struct DateCase {
  std::int64_t year;
  unsigned month, day;
  // Counted from 1970-01-01 as day 0, so 1969-12-31 is -1.
  std::int64_t days;
};

// Leap days, century years (2000 leap, 1900 and 2100 not), month ends and the epoch.
constexpr DateCase kDates[] = {
    {1970, 1, 1, 0},           {1969, 12, 31, -1},        {1970, 12, 31, 364},
    {1971, 1, 1, 365},         {1972, 2, 29, 789},        {1972, 3, 1, 790},
    {1900, 1, 1, -25567},      {1900, 2, 28, -25509},     {1900, 3, 1, -25508},
    {1600, 1, 1, -135140},     {2000, 1, 1, 10957},       {2000, 2, 29, 11016},
    {2000, 3, 1, 11017},       {2000, 12, 31, 11322},     {2023, 1, 31, 19388},
    {2023, 2, 28, 19416},      {2023, 3, 1, 19417},       {2023, 4, 30, 19477},
    {2023, 12, 31, 19722},     {2024, 2, 29, 19782},      {2024, 3, 1, 19783},
    {2038, 1, 19, 24855},      {2100, 2, 28, 47540},      {2100, 3, 1, 47541},
    {9999, 12, 31, 2932896},
};

TEST(Calendar, DatesAndDayCountsBothWays) {
  for (const DateCase& c : kDates) {
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
    const CivilDate back = CivilFromDays(c.days);
    EXPECT_EQ(back.year, c.year) << c.days;
    EXPECT_EQ(back.month, c.month) << c.days;
    EXPECT_EQ(back.day, c.day) << c.days;
  }
}

// Every day of three centuries against the standard library's calendar.
TEST(Calendar, EveryDayMatchesTheStandardCalendar) {
  using namespace std::chrono;
  const sys_days first = 1850y / January / 1;
  const sys_days last = 2150y / December / 31;
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day ymd{d};
    const std::int64_t count = d.time_since_epoch().count();
    const CivilDate date = CivilFromDays(count);
    // Fatal, so that a wrong rule stops at its first day instead of reporting up to about 110000
    // of them.
    ASSERT_EQ(date.year, static_cast<int>(ymd.year())) << count;
    ASSERT_EQ(date.month, static_cast<unsigned>(ymd.month())) << count;
    ASSERT_EQ(date.day, static_cast<unsigned>(ymd.day())) << count;
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), count);
  }
}

// April has 30 days, so 31 April is 1 May. 29 February 2023 becomes 1 March, and so does 30
// February in the leap year 2024.
TEST(Calendar, DaysPastTheMonthEndCountOn) {
  EXPECT_EQ(DaysFromCivil(2023, 4, 31), DaysFromCivil(2023, 5, 1));
  EXPECT_EQ(DaysFromCivil(2023, 2, 29), DaysFromCivil(2023, 3, 1));
  EXPECT_EQ(DaysFromCivil(2024, 2, 30), DaysFromCivil(2024, 3, 1));
}

// Negative seconds must round down to the day, not toward zero: -1 is day -1 with 86399 seconds
// left, hence 23:59:59, while -86400 is exactly the start of that day. 2147483648 is one more than
// a signed 32-bit count can hold; it is 24855 days and 11648 seconds, or 3:14:08.
TEST(Calendar, SecondsSplitIntoDateAndTimeOfDay) {
  const struct {
    std::int64_t seconds;
    CivilTime time;
  } cases[] = {
      {0, {{1970, 1, 1}, 0, 0, 0}},
      {-1, {{1969, 12, 31}, 23, 59, 59}},
      {-86400, {{1969, 12, 31}, 0, 0, 0}},
      {-86401, {{1969, 12, 30}, 23, 59, 59}},
      {11016LL * 86400 + 86399, {{2000, 2, 29}, 23, 59, 59}},
      {2147483648LL, {{2038, 1, 19}, 3, 14, 8}},
      {47541LL * 86400 + 12 * 3600 + 30 * 60, {{2100, 3, 1}, 12, 30, 0}},
  };
  for (const auto& c : cases) {
    const CivilTime t = CivilFromSeconds(c.seconds);
    EXPECT_EQ(t.date.year, c.time.date.year) << c.seconds;
    EXPECT_EQ(t.date.month, c.time.date.month) << c.seconds;
    EXPECT_EQ(t.date.day, c.time.date.day) << c.seconds;
    EXPECT_EQ(t.hour, c.time.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.time.minute) << c.seconds;
    EXPECT_EQ(t.second, c.time.second) << c.seconds;
    EXPECT_EQ(SecondsFromCivil(c.time), c.seconds);
  }
  // Hours, minutes and seconds past their range count on, as the days do.
  EXPECT_EQ(SecondsFromCivil({{2000, 2, 28}, 24, 0, 0}), SecondsFromCivil({{2000, 2, 29}, 0, 0, 0}));
  // The 90 is not held at 59 but counts as 0:01:30.
  EXPECT_EQ(SecondsFromCivil({{1970, 1, 1}, 0, 0, 90}), 90);
}

}  // namespace
}  // namespace datrel
