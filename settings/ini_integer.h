#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {

// Converts an INI value the way the profile reader does: optional leading blanks, at most one sign,
// then decimal digits up to 2147483647, or a hexadecimal prefix ("$", "x", "X", "0x", "0X") and at
// most eight significant hex digits taken as a 32-bit two's-complement value. The sign negates.
// Anything else, including trailing blanks, gives nullopt.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

}  // namespace settings
