#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace netflow {

// Appends `value` as decimal digits: no sign, no leading zeros, no grouping.
inline void AppendDecimal(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace netflow
