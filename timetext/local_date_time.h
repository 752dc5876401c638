#pragma once

#include <cstdint>

namespace netflow {

// A naive local wall-clock date-time: milliseconds since 1970-01-01 00:00:00.000 local time.
// Held as an integer so that "T minus an offset in milliseconds" is exact.
struct LocalDateTime {
  std::int64_t ms = 0;
  friend constexpr bool operator==(LocalDateTime, LocalDateTime) = default;
};

inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Builds LocalDateTime values from calendar fields (proleptic Gregorian), for callers and tests.
// Fields outside their usual ranges carry over (month 13 is January of the next year). Throws
// std::out_of_range when the result does not fit.
LocalDateTime MakeLocalDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0, int millisecond = 0);

// The calendar fields of a LocalDateTime.
struct CivilTime {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 4;  // 0 is Sunday
  int yearday = 0;  // 0 is 1 January
};

CivilTime ToCivil(LocalDateTime value);

// Days since 1970-01-01 of a proleptic Gregorian date; month 1..12.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);

}  // namespace netflow
