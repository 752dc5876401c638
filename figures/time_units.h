#pragma once

#include <cstdint>

// Receive and export times are nanoseconds since 1970 UTC throughout the health figures.
namespace figures {

inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerMilli = 1'000'000;
inline constexpr std::int64_t kMillisPerSecond = 1'000;

// Rounds towards minus infinity, so a time just before a boundary stays on its side.
constexpr std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

}  // namespace figures
