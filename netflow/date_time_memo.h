#pragma once

#include <cstdint>
#include <string>

#include "netflow/date_time_format.h"
#include "netflow/local_date_time.h"

namespace netflow {

// The text of the last whole second written, kept, and the date text of the last day: lines made
// close together mostly share their seconds, flows mostly share their day, and copying a text
// costs far less than working out the calendar again. The text depends on the whole second only,
// since the milliseconds never show. Belongs to one thread.
class DateTimeMemo {
 public:
  explicit DateTimeMemo(const DateTimeFormat& format) : format_(format) {}

  void AppendTo(std::string& out, LocalDateTime value) {
    if (value.ms < 0) {  // rare; whole seconds are simplest to tell apart from zero on
      format_.AppendTo(out, value);
      return;
    }
    const std::int64_t second = value.ms / 1000;
    if (second != second_) {
      Remember(value, second);
    }
    out += text_;
  }

 private:
  static constexpr std::int64_t kSecondsPerDay = 86'400;

  void Remember(LocalDateTime value, std::int64_t second) {
    second_ = second;
    text_.clear();
    if (!format_.SplitsAtMidnight()) {
      format_.AppendTo(text_, value);
      return;
    }
    if (const std::int64_t day = second / kSecondsPerDay; day != day_) {
      date_.clear();
      format_.AppendDate(date_, value);
      day_ = day;
    }
    text_ += date_;
    format_.AppendTimeOfDay(text_, static_cast<int>(second % kSecondsPerDay));
  }

  const DateTimeFormat& format_;
  std::int64_t second_ = -1;
  std::string text_;
  std::int64_t day_ = -1;
  std::string date_;
};

}  // namespace netflow
