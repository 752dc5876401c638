#include "timetext/local_date_time.h"

#include <stdexcept>

namespace netflow {
namespace {

// Division and remainder that round towards minus infinity, so days before 1970 work too.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  return a - FloorDiv(a, b) * b;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
  int yearday;
};

// Howard Hinnant's civil_from_days: eras of 400 years (146097 days) starting on 1 March. Within an
// era every value is small and not negative, which keeps the divisions cheap.
CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const auto day_of_era = static_cast<std::uint32_t>(z - era * 146097);
  const std::uint32_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint32_t day_of_year =  // from 1 March
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint32_t shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
  const auto day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const bool january_or_february = shifted_month >= 10;
  const auto month = static_cast<int>(january_or_february ? shifted_month - 9 : shifted_month + 3);
  // The era repeats the leap years, so the year of the era tells whether the year is one.
  const bool leap = year_of_era % 4 == 0 && (year_of_era % 100 != 0 || year_of_era % 400 == 0);
  const auto yearday =
      static_cast<int>(january_or_february ? day_of_year - 306 : day_of_year + 59 + (leap ? 1 : 0));
  return CivilDate{era * 400 + year_of_era + (january_or_february ? 1 : 0), month, day, yearday};
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

LocalDateTime MakeLocalDateTime(int year, int month, int day, int hour, int minute, int second,
                                int millisecond) {
  const std::int64_t month_index = std::int64_t{month} - 1;
  const std::int64_t days = DaysFromCivil(std::int64_t{year} + FloorDiv(month_index, 12),
                                          static_cast<int>(FloorMod(month_index, 12)) + 1, 1) +
                            (std::int64_t{day} - 1);
  const std::int64_t time_of_day_ms =
      ((std::int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
  std::int64_t ms = 0;
  if (__builtin_mul_overflow(days, kMillisecondsPerDay, &ms) ||
      __builtin_add_overflow(ms, time_of_day_ms, &ms)) {
    throw std::out_of_range("date-time out of range");
  }
  return LocalDateTime{ms};
}

CivilTime ToCivil(LocalDateTime value) {
  // Remainder first: days * kMillisecondsPerDay may not fit for the earliest values.
  const std::int64_t remainder = value.ms % kMillisecondsPerDay;
  const auto ms_of_day =
      static_cast<int>(remainder < 0 ? remainder + kMillisecondsPerDay : remainder);
  const std::int64_t days = value.ms / kMillisecondsPerDay - (remainder < 0 ? 1 : 0);
  const CivilDate date = CivilFromDays(days);
  return CivilTime{
      .year = date.year,
      .month = date.month,
      .day = date.day,
      .hour = ms_of_day / 3'600'000,
      .minute = ms_of_day / 60'000 % 60,
      .second = ms_of_day / 1000 % 60,
      .millisecond = ms_of_day % 1000,
      .weekday = static_cast<int>(FloorMod(days + 4, 7)),  // 1970-01-01 was a Thursday
      .yearday = date.yearday,
  };
}

}  // namespace netflow
