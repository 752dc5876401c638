#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace netflow {

// Room PutDecimal may need: the digits of the largest 64-bit value.
inline constexpr std::size_t kDecimalMaxSize = 20;

namespace decimal_detail {

inline constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline int DigitCount(std::uint64_t value) {
  int digits = 1;
  for (;;) {  // four digits a step: most counters and ports take one or two
    if (value < 10) {
      return digits;
    }
    if (value < 100) {
      return digits + 1;
    }
    if (value < 1000) {
      return digits + 2;
    }
    if (value < 10000) {
      return digits + 3;
    }
    value /= 10000;
    digits += 4;
  }
}

}  // namespace decimal_detail

// Writes `value` as decimal digits (no sign, no leading zeros, no grouping) at `out`, two digits
// at a time, and nothing past them (at most kDecimalMaxSize); returns the end of the text.
inline char* PutDecimal(char* out, std::uint64_t value) {
  using decimal_detail::kTwoDigits;
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  char* const end = out + decimal_detail::DigitCount(value);
  char* at = end;
  while (value >= 100) {
    at -= 2;
    std::memcpy(at, &kTwoDigits[2 * (value % 100)], 2);
    value /= 100;
  }
  if (value >= 10) {
    std::memcpy(at - 2, &kTwoDigits[2 * value], 2);
  } else {
    at[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// Appends `value` as PutDecimal writes it.
inline void AppendDecimal(std::string& out, std::uint64_t value) {
  char digits[kDecimalMaxSize];
  out.append(digits, static_cast<std::size_t>(PutDecimal(digits, value) - digits));
}

}  // namespace netflow
