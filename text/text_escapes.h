#pragma once

#include <cstddef>
#include <string_view>

namespace netflow {

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629), or 0: a byte that does not
// start one, an overlong form, a surrogate or a sequence cut short.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// A backslash and n, r or t for a line feed, carriage return or tab, which JSON and the text
// reports escape alike; null for any other byte. Inline: JSON lines ask it of every character.
inline const char* ShortEscape(char c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

}  // namespace netflow
