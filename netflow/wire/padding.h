#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace netflow {

// Bytes after the last set that are all zero: exporters that pad a datagram to a fixed size
// send them, and they hold nothing.
inline bool IsPadding(std::span<const std::uint8_t> rest) {
  return std::all_of(rest.begin(), rest.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace netflow
