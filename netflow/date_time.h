#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace netflow {

// A naive local wall-clock date-time: milliseconds since 1970-01-01 00:00:00.000 local time.
// Held as an integer so that "T minus an offset in milliseconds" is exact.
struct LocalDateTime {
  std::int64_t ms = 0;
  friend constexpr bool operator==(LocalDateTime, LocalDateTime) = default;
};

// Builds LocalDateTime values from calendar fields (proleptic Gregorian), for callers and tests.
LocalDateTime MakeLocalDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0, int millisecond = 0);

// The platform's default date-time text: the short date format, then, unless the time of day is
// 00:00:00, one blank and the long time format. Formats use strftime conversions (the user's
// LC_TIME D_FMT and T_FMT). Immutable after construction, so one instance may be shared by threads.
class DateTimeFormat {
 public:
  DateTimeFormat(std::string_view short_date_format, std::string_view long_time_format);
  // D_FMT and T_FMT of the LC_TIME locale in force when called.
  static DateTimeFormat FromCurrentLocale();

  void AppendTo(std::string& out, LocalDateTime value) const;
  std::string Format(LocalDateTime value) const;

  // Implementation detail, public only so the compiled program can be a plain aggregate.
  struct Step;

 private:
  std::vector<Step> date_steps_;
  std::vector<Step> time_steps_;
};

// Reads the local wall clock with milliseconds. Caches the UTC offset, so one instance belongs to
// one thread; make one per thread that needs the time.
class LocalClock {
 public:
  LocalDateTime Now();

 private:
  std::int64_t cached_from_utc_s_ = 1;  // offset cached for UTC seconds [from, to)
  std::int64_t cached_to_utc_s_ = 0;
  std::int64_t cached_offset_s_ = 0;
};

}  // namespace netflow
