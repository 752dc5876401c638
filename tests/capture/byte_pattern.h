#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture_test {

// size bytes that differ from one position and one size to the next, so a datagram cut short,
// shifted or mixed up with another does not compare equal.
inline std::vector<std::uint8_t> BytePattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + size);
  }
  return bytes;
}

}  // namespace capture_test
