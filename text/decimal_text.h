#pragma once

#include <bit>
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

inline constexpr std::uint64_t kPowersOfTen[] = {1,
                                                 10,
                                                 100,
                                                 1'000,
                                                 10'000,
                                                 100'000,
                                                 1'000'000,
                                                 10'000'000,
                                                 100'000'000,
                                                 1'000'000'000,
                                                 10'000'000'000,
                                                 100'000'000'000,
                                                 1'000'000'000'000,
                                                 10'000'000'000'000,
                                                 100'000'000'000'000,
                                                 1'000'000'000'000'000,
                                                 10'000'000'000'000'000,
                                                 100'000'000'000'000'000,
                                                 1'000'000'000'000'000'000,
                                                 10'000'000'000'000'000'000u};

// The digits of value > 0: 1233 / 4096 is just over log10(2), so the guess from the bit width
// is the count or one more.
inline int DigitCount(std::uint64_t value) {
  const int guess = std::bit_width(value) * 1233 >> 12;
  return guess + 1 - (value < kPowersOfTen[guess] ? 1 : 0);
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
