#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "timetext/date_time_format.h"
#include "timetext/local_date_time.h"

namespace netflow {

// The text of one whole second, kept in a memo's slot.
struct SecondText {
  static constexpr std::size_t kRoom = 55;
  std::int64_t second = -1;  // -1: nothing kept
  std::uint8_t size = 0;
  char text[kRoom];

  // Keeps the text as that second's; false, keeping nothing, when it is too long.
  bool Keep(std::int64_t at, const std::string& value) {
    if (value.size() > kRoom) {
      second = -1;
      return false;
    }
    std::memcpy(text, value.data(), value.size());
    size = static_cast<std::uint8_t>(value.size());
    second = at;
    return true;
  }
};

// The texts of recent whole seconds, kept by second, and the date text of the last day: the
// flows of an export mostly share a few minutes, and copying a text costs far less than working
// out the calendar again. The text depends on the whole second only, since the milliseconds
// never show. Belongs to one thread.
class DateTimeMemo {
 public:
  explicit DateTimeMemo(const DateTimeFormat& format)
      : format_(format), slots_(std::make_unique<Slots>()) {}

  void AppendTo(std::string& out, LocalDateTime value) {
    if (value.ms < 0) {  // rare; whole seconds are simplest to tell apart from zero on
      format_.AppendTo(out, value);
      return;
    }
    const std::int64_t second = value.ms / 1000;
    Slot& slot = (*slots_)[static_cast<std::uint64_t>(second) % kSlotCount];
    if (slot.second != second && !Fill(slot, value, second)) {
      out += scratch_;  // too long to keep
      return;
    }
    out.append(slot.text, slot.size);
  }

 private:
  static constexpr std::size_t kSlotCount = 256;  // over four minutes of distinct seconds
  static constexpr std::int64_t kSecondsPerDay = 86'400;

  using Slot = SecondText;
  using Slots = std::array<Slot, kSlotCount>;

  // Writes the text into scratch_, and keeps it in the slot when it fits there.
  bool Fill(Slot& slot, LocalDateTime value, std::int64_t second) {
    scratch_.clear();
    if (format_.SplitsAtMidnight()) {
      if (const std::int64_t day = second / kSecondsPerDay; day != day_) {
        date_.clear();
        format_.AppendDate(date_, value);
        day_ = day;
      }
      scratch_ += date_;
      format_.AppendTimeOfDay(scratch_, static_cast<int>(second % kSecondsPerDay));
    } else {
      format_.AppendTo(scratch_, value);
    }
    return slot.Keep(second, scratch_);
  }

  const DateTimeFormat& format_;
  std::unique_ptr<Slots> slots_;
  std::string scratch_;
  std::int64_t day_ = -1;
  std::string date_;
};

}  // namespace netflow
