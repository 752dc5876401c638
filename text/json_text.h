#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace netflow {

// A JSON string literal of `text`: quotes, backslash and control characters escaped; bytes that
// are not well-formed UTF-8 become U+FFFD, so the line is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);
// Lower-case hexadecimal digits of the bytes, as a JSON string.
void AppendJsonHex(std::string& out, std::span<const std::uint8_t> bytes);
// A MAC address as a JSON string: "00:1b:21:aa:bb:cc".
void AppendJsonMac(std::string& out, std::span<const std::uint8_t> bytes);
// A JSON number; NaN and infinities, which JSON lacks, become null.
void AppendJsonNumber(std::string& out, double value);

}  // namespace netflow
