#include "settings/ini_integer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace settings {
namespace {

// Longest prefixes first, so that "0x" is not read as the decimal digit 0.
constexpr std::array<std::string_view, 5> kHexPrefixes = {"0x", "0X", "$", "x", "X"};

// The whole text as an unsigned number in the given base, or nullopt when any character is not a
// digit, the text is empty, or the value does not fit 32 bits. Leading zeros are fine.
std::optional<std::uint32_t> ParseDigits(std::string_view digits, int base) {
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string_view> AfterHexPrefix(std::string_view text) {
  for (std::string_view prefix : kHexPrefixes) {
    if (text.starts_with(prefix)) {
      return text.substr(prefix.size());
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) {
    text.remove_prefix(1);
  }

  std::optional<std::uint32_t> magnitude;
  if (const std::optional<std::string_view> hex_digits = AfterHexPrefix(text)) {
    magnitude = ParseDigits(*hex_digits, 16);
  } else {
    magnitude = ParseDigits(text, 10);
    // Decimal values must lie in the signed 32-bit range: -2147483648 does, 2147483648 does not.
    const std::uint32_t limit =
        std::uint32_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1U : 0U);
    if (magnitude && *magnitude > limit) {
      magnitude.reset();
    }
  }
  if (!magnitude) {
    return std::nullopt;
  }
  // Two's complement by unsigned wrap-around: "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1.
  return static_cast<std::int32_t>(negative ? 0U - *magnitude : *magnitude);
}

}  // namespace settings
