#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace doctor {

// The lines of a text, without their line ends; a last line without one counts too.
std::vector<std::string_view> Lines(std::string_view text);

// The blank-separated words of a line.
std::vector<std::string_view> Columns(std::string_view line);

// The whole text as a number in base; nothing for an empty text, a sign, other characters or
// a value out of range.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  Number value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace doctor
