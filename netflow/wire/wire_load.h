#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "netflow/wire/byte_order.h"

namespace netflow {

// Big-endian field values at `offset`; std::out_of_range unless `bytes` holds all of them.
inline std::uint8_t LoadBig8(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return LoadWire<std::uint8_t>(bytes, offset);
}
inline std::uint16_t LoadBig16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return Swap16(LoadWire<std::uint16_t>(bytes, offset));
}
inline std::uint32_t LoadBig32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return Swap32(LoadWire<std::uint32_t>(bytes, offset));
}

// An unsigned value of 1 to 8 big-endian bytes (IPFIX reduced-size encoding); the caller
// guarantees the size.
[[gnu::always_inline]] inline std::uint64_t BigUnsigned(std::span<const std::uint8_t> bytes) {
  switch (bytes.size()) {  // the usual sizes in one load
    case 1:
      return bytes[0];
    case 2:
      return LoadBig16(bytes, 0);
    case 4:
      return LoadBig32(bytes, 0);
    case 8:
      return __builtin_bswap64(LoadWire<std::uint64_t>(bytes, 0));
    default:
      break;
  }
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) {
    value = (value << 8) | byte;
  }
  return value;
}

}  // namespace netflow
