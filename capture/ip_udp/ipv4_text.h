#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace capture {

// Reads strictly four decimal numbers 0..255 separated by "." (no blanks, no leading zeros, no
// shortened or hexadecimal forms); anything else is no address.
std::optional<in_addr> ParseDottedQuad(const std::string& text);

// The address as four decimal numbers without leading zeros, most significant byte first.
std::string DottedQuad(const in_addr& address);

}  // namespace capture
