#pragma once

#include <cstdint>
#include <string>

#include "netflow/date_time_format.h"
#include "netflow/local_date_time.h"

namespace netflow {

// The text of the last whole second written, kept: lines made close together mostly share their
// seconds, and copying the text costs far less than working out the calendar again. The text
// depends on the whole second only, since the milliseconds never show. Belongs to one thread.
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
      text_.clear();
      format_.AppendTo(text_, value);
      second_ = second;
    }
    out += text_;
  }

 private:
  const DateTimeFormat& format_;
  std::int64_t second_ = -1;
  std::string text_;
};

}  // namespace netflow
