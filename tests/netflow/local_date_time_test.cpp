/*
 * Checks the split of a local millisecond count into calendar fields and the way back. Random
 * instants are compared with gmtime_r and then rebuilt into the same count, with Describe bringing
 * both calendars to one text form. Fixed cases cover negative counts, fields that carry over, and
 * the ends of the 64-bit range.
 */
#include "timetext/local_date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace netflow {
namespace {

// gmtime_r is an independent calendar: a naive local value is laid out like a UTC instant.
std::tm CalendarOf(std::int64_t ms) {
  // Integer division rounds toward zero, so a negative remainder takes one more second off: -1 ms
  // gives second -1, while -86'400'000 has no remainder and stays at -86'400.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return tm;
}

// "year-month-day hour:minute:second weekday yearday", each a plain number.
std::string Describe(std::int64_t year, int month, int day, int hour, int minute, int second,
                     int weekday, int yearday) {
  std::ostringstream text;
  text << year << '-' << month << '-' << day << ' ' << hour << ':' << minute << ':' << second << ' '
       << weekday << ' ' << yearday;
  return text.str();
}

std::string Describe(const CivilTime& c) {
  return Describe(c.year, c.month, c.day, c.hour, c.minute, c.second, c.weekday, c.yearday);
}

std::string Describe(const std::tm& t) {
  // tm counts years from 1900 and months from 0; the LL makes the sum 64 bits wide. Weekday
  // (Sunday is 0) and day of the year (from 0) are compared as they are, so CivilTime must count
  // them the same way.
  return Describe(t.tm_year + 1900LL, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_wday, t.tm_yday);
}

TEST(LocalDateTimeTest, AgreesWithTheSystemCalendarFromYear1To9999) {
  // A fixed seed, so the generator yields the same sequence on each run.
  std::mt19937_64 random(1970);
  const std::int64_t first = MakeLocalDateTime(1, 1, 1).ms;
  const std::int64_t last = MakeLocalDateTime(9999, 12, 31, 23, 59, 59, 999).ms;
  std::uniform_int_distribution<std::int64_t> any_ms(first, last);
  for (int i = 0; i < 200'000; ++i) {
    const std::int64_t ms = any_ms(random);
    const CivilTime civil = ToCivil(LocalDateTime{ms});
    ASSERT_EQ(Describe(civil), Describe(CalendarOf(ms))) << ms;
    // The way back must give the very same count. The cast is harmless because the years drawn lie
    // between 1 and 9999.
    ASSERT_EQ(MakeLocalDateTime(static_cast<int>(civil.year), civil.month, civil.day, civil.hour,
                                civil.minute, civil.second, civil.millisecond)
                  .ms,
              ms);
  }
}

// One millisecond before a day boundary belongs to the day before: -86'400'001 is the last
// millisecond of 30 December. 1600 is divisible by 400 and so a leap year, which puts 1 March at
// day 60, counted from 0. Years run on through 0 to -1.
TEST(LocalDateTimeTest, DaysBefore1970UseFloorDivision) {
  struct Case {
    std::int64_t ms;
    const char* civil;  // as Describe writes it
    int millisecond;
  };
  const Case cases[] = {
      {-1, "1969-12-31 23:59:59 3 364", 999},
      {-86'400'000, "1969-12-31 0:0:0 3 364", 0},
      {-86'400'001, "1969-12-30 23:59:59 2 363", 999},
      {MakeLocalDateTime(1600, 2, 29, 12).ms, "1600-2-29 12:0:0 2 59", 0},
      {MakeLocalDateTime(1600, 3, 1).ms, "1600-3-1 0:0:0 3 60", 0},
      {MakeLocalDateTime(-1, 12, 31).ms, "-1-12-31 0:0:0 5 364", 0},
  };
  for (const Case& c : cases) {
    const CivilTime civil = ToCivil(LocalDateTime{c.ms});
    EXPECT_EQ(Describe(civil), c.civil);
    EXPECT_EQ(civil.millisecond, c.millisecond);
  }
}

// Day 0 is the last day of the month before, 29 February in 2024, and hour 24 is midnight of the
// next day.
TEST(LocalDateTimeTest, CarriesFieldsOutsideTheirRanges) {
  EXPECT_EQ(MakeLocalDateTime(2024, 13, 1), MakeLocalDateTime(2025, 1, 1));
  EXPECT_EQ(MakeLocalDateTime(2024, 0, 1), MakeLocalDateTime(2023, 12, 1));
  EXPECT_EQ(MakeLocalDateTime(2024, 3, 0), MakeLocalDateTime(2024, 2, 29));
  EXPECT_EQ(MakeLocalDateTime(2024, 6, 14, 24), MakeLocalDateTime(2024, 6, 15));
  EXPECT_EQ(MakeLocalDateTime(2024, 6, 14, 0, 0, 0, -1).ms, MakeLocalDateTime(2024, 6, 14).ms - 1);
}

// Two thousand million years are about 6.8e19 ms, beyond the 9.2e18 that 64 bits hold, so both
// years must throw. Splitting has no such limit.
TEST(LocalDateTimeTest, RefusesValuesThatDoNotFitAndSplitsTheExtremes) {
  EXPECT_THROW(MakeLocalDateTime(INT_MAX, 1, 1), std::out_of_range);
  EXPECT_THROW(MakeLocalDateTime(INT_MIN, 1, 1), std::out_of_range);
  for (const std::int64_t ms : {INT64_MIN, INT64_MIN + 1, INT64_MAX}) {
    const CivilTime civil = ToCivil(LocalDateTime{ms});
    EXPECT_GE(civil.month, 1);
    EXPECT_LE(civil.month, 12);
    EXPECT_GE(civil.millisecond, 0);
  }
  EXPECT_EQ(ToCivil(LocalDateTime{INT64_MAX}).millisecond, 807);
  // INT64_MIN ends in 808, and floor division turns -808 into 1000 - 808 = 192.
  EXPECT_EQ(ToCivil(LocalDateTime{INT64_MIN}).millisecond, 192);
}

}  // namespace
}  // namespace netflow
