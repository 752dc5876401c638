/*
 * Turns a UTC instant into local wall-clock milliseconds by adding the zone's offset, which is
 * kept for the second last looked up.
 */
#include "timetext/local_clock.h"

#include <cerrno>
#include <ctime>
#include <system_error>

namespace netflow {
namespace {

// Rounds down, so -1 ms belongs to second -1 and not to second 0.
std::int64_t FloorDiv1000(std::int64_t value) {
  return value / 1000 - (value % 1000 < 0 ? 1 : 0);
}

std::int64_t UtcOffsetSeconds(std::int64_t utc_second) {
  const auto when = static_cast<std::time_t>(utc_second);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot read the local time zone");
  }
  return local.tm_gmtoff;
}

}  // namespace

LocalDateTime LocalClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return ToLocal(std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000);
}

LocalDateTime LocalClock::ToLocal(std::int64_t utc_ms) {
  const std::int64_t utc_second = FloorDiv1000(utc_ms);
  // The flag is needed because 0 is a real UTC second. If the lookup throws, the cache stays as it
  // was.
  if (!cache_valid_ || utc_second != cached_utc_second_) {
    cached_offset_ms_ = UtcOffsetSeconds(utc_second) * 1000;
    cached_utc_second_ = utc_second;
    cache_valid_ = true;
  }
  return LocalDateTime{utc_ms + cached_offset_ms_};
}

}  // namespace netflow
