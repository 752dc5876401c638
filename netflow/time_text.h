#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "netflow/date_time.h"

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

// Writes UTC instants in one time mode. Holds a LocalClock, so it belongs to one thread.
class TimeText {
 public:
  TimeText(TimeMode mode, DateTimeFormat locale_format)
      : mode_(mode), locale_format_(std::move(locale_format)) {}

  void Append(std::string& out, std::int64_t utc_ms);
  TimeMode mode() const { return mode_; }
  LocalDateTime ToLocal(std::int64_t utc_ms) { return clock_.ToLocal(utc_ms); }
  const DateTimeFormat& locale_format() const { return locale_format_; }

 private:
  TimeMode mode_;
  DateTimeFormat locale_format_;
  LocalClock clock_;
};

}  // namespace netflow
