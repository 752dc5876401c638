#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

namespace netflow {

// The swaps are unconditional: on a little-endian host they turn a big-endian field into its value.
static_assert(std::endian::native == std::endian::little,
              "Swap16 and Swap32 assume a little-endian host");

constexpr std::uint16_t Swap16(std::uint16_t value) {
  return static_cast<std::uint16_t>((value << 8) | (value >> 8));
}

constexpr std::uint32_t Swap32(std::uint32_t value) {
  return (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) |
         (value >> 24);
}

// The unsigned integer whose bytes stand at `offset` in `bytes`, in the order they stand there (no
// byte-order conversion), loaded without any alignment need. Throws std::out_of_range unless
// `bytes` holds every one of them, so a load never reads past the received bytes.
template <std::unsigned_integral Int>
Int LoadWire(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(Int)) {
    throw std::out_of_range("field lies beyond the end of the datagram");
  }
  Int value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace netflow
