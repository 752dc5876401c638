#pragma once

#include <time.h>

#include <cstdint>

namespace cli {

// Nanoseconds since 1970 UTC by the system clock, the clock receive times are taken from.
inline std::int64_t UtcNanosecondsNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace cli
