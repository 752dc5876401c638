#pragma once

#include <QString>

#include <cstdint>

#include "timetext/date_time_format.h"
#include "timetext/local_clock.h"

// Receive times as the window's tables show them.
class ReceiveTimeText {
 public:
  ReceiveTimeText() : format_(netflow::DateTimeFormat::FromCurrentLocale()) {}

  // The local date and time, in the locale's format, of a time in nanoseconds since 1970 UTC.
  QString At(std::int64_t utc_ns);

 private:
  netflow::DateTimeFormat format_;
  netflow::LocalClock clock_;
};

// "now", "3 s ago", "4 min ago", "2 h ago", "5 d ago": the time since a receive.
QString AgoText(std::int64_t elapsed_ns);
