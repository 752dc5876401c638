#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "text/line_buffer.h"
#include "timetext/date_time.h"
#include "timetext/date_time_memo.h"

namespace netflow {

enum class TimeMode {
  kLocale,  // the window's date-time text, local time
  kIso,     // ISO 8601 local time with its UTC offset: 2024-06-14T10:15:30.123+02:00
  kUtc,     // ISO 8601 UTC: 2024-06-14T08:15:30.123Z
};

// "2024-06-14T08:15:30.123Z".
void AppendIsoUtc(std::string& out, std::int64_t utc_ms);
// "2024-06-14T10:15:30.123+02:00": `local` is the local value of the instant utc_ms.
void AppendIsoLocal(std::string& out, std::int64_t utc_ms, LocalDateTime local);

// Writes UTC instants in one time mode. The text of each recent whole UTC second is kept, so an
// instant costs a copy and, for ISO texts, its three millisecond digits: the flows of an export
// share a few minutes, and the calendar and the time zone need working out once per second
// (UTC offsets change only at whole seconds). Holds a LocalClock and the memo, so it belongs to
// one thread.
class TimeText {
 public:
  TimeText(TimeMode mode, DateTimeFormat locale_format);

  void Append(std::string& out, std::int64_t utc_ms) {
    if (utc_ms < 0) {  // rare; whole seconds are simplest to tell apart from zero on
      AppendPlain(out, utc_ms);
      return;
    }
    const std::int64_t second = utc_ms / 1000;
    Slot& slot = (*slots_)[static_cast<std::uint64_t>(second) % kSlotCount];
    if (slot.second != second && !Fill(slot, second)) {
      AppendPlain(out, utc_ms);  // too long to keep
      return;
    }
    out.append(slot.text, slot.size);
    PutMilliseconds(out.data() + out.size(), utc_ms);
  }

  // The same text written at `at` in `line`, room made for it: a memoised text is copied in one
  // fixed-size piece.
  char* Put(LineBuffer& line, char* at, std::int64_t utc_ms) {
    if (utc_ms >= 0) {
      const std::int64_t second = utc_ms / 1000;
      Slot& slot = (*slots_)[static_cast<std::uint64_t>(second) % kSlotCount];
      if (slot.second == second || Fill(slot, second)) {
        at = line.Room(at, sizeof slot.text);
        std::memcpy(at, slot.text, sizeof slot.text);
        at += slot.size;
        PutMilliseconds(at, utc_ms);
        return at;
      }
    }
    scratch_.clear();
    AppendPlain(scratch_, utc_ms);
    return line.Put(at, scratch_);
  }

  TimeMode mode() const { return mode_; }
  LocalDateTime ToLocal(std::int64_t utc_ms) { return clock_.ToLocal(utc_ms); }
  const DateTimeFormat& locale_format() const { return locale_format_; }

 private:
  static constexpr std::size_t kSlotCount = 256;  // over four minutes of distinct seconds

  using Slot = SecondText;
  using Slots = std::array<Slot, kSlotCount>;

  // The instant's milliseconds into the memoised text of its second that ends at `end`.
  void PutMilliseconds(char* end, std::int64_t utc_ms) const {
    if (milliseconds_from_end_ != 0) {
      const int ms = static_cast<int>(utc_ms % 1000);
      char* digits = end - milliseconds_from_end_;
      digits[0] = static_cast<char>('0' + ms / 100);
      digits[1] = static_cast<char>('0' + ms / 10 % 10);
      digits[2] = static_cast<char>('0' + ms % 10);
    }
  }
  // The text without the memo.
  void AppendPlain(std::string& out, std::int64_t utc_ms);
  // Writes the text of the second into the slot; false when it does not fit there.
  bool Fill(Slot& slot, std::int64_t second);

  TimeMode mode_;
  DateTimeFormat locale_format_;
  LocalClock clock_;
  std::size_t milliseconds_from_end_;  // where ISO texts hold the milliseconds; 0: no digits
  std::unique_ptr<Slots> slots_;
  std::string scratch_;
};

}  // namespace netflow
