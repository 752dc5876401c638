#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "timetext/local_date_time.h"

namespace netflow {

class LocaleTexts;
class ShortTextWriter;
struct DateTimeStep;

// The platform's default date-time text: the short date format, then, unless the time of day is
// 00:00:00, one blank and the long time format. Formats use strftime conversions (the user's
// LC_TIME D_FMT and T_FMT) and are compiled once, at construction; names, AM/PM and any
// conversion left to strftime come from the locale in force at construction. Formats and text are
// UTF-8 whatever the locale's encoding. Immutable after construction, so one instance may be
// shared by threads.
class DateTimeFormat {
 public:
  DateTimeFormat(std::string_view short_date_format, std::string_view long_time_format);
  // D_FMT and T_FMT of the LC_TIME locale in force when called.
  static DateTimeFormat FromCurrentLocale();

  DateTimeFormat(const DateTimeFormat& other);
  DateTimeFormat(DateTimeFormat&& other) noexcept;
  DateTimeFormat& operator=(const DateTimeFormat& other);
  DateTimeFormat& operator=(DateTimeFormat&& other) noexcept;
  ~DateTimeFormat();

  // Whole seconds: the milliseconds never round the text up to the next second.
  void AppendTo(std::string& out, LocalDateTime value) const;
  std::string Format(LocalDateTime value) const;

  // True when the date's text depends on the day alone and the time's on the time of day alone,
  // so a caller may keep a day's date text and write only the time for each value (AppendTo is
  // then AppendDate followed by AppendTimeOfDay). False when either holds a conversion left to
  // strftime, or mixes the two.
  bool SplitsAtMidnight() const { return splits_at_midnight_; }
  // The date text of value's day.
  void AppendDate(std::string& out, LocalDateTime value) const;
  // Nothing for 00:00:00, else one blank and the time text; second_of_day is 0..86399. Only
  // when SplitsAtMidnight().
  void AppendTimeOfDay(std::string& out, int second_of_day) const;

 private:
  DateTimeFormat(std::string_view short_date_format, std::string_view long_time_format,
                 std::shared_ptr<const LocaleTexts> texts);
  void Write(ShortTextWriter& out, const std::vector<DateTimeStep>& steps,
             const CivilTime& value) const;

  std::shared_ptr<const LocaleTexts> texts_;
  std::vector<DateTimeStep> date_steps_;
  std::vector<DateTimeStep> time_steps_;
  bool splits_at_midnight_ = false;
};

}  // namespace netflow
