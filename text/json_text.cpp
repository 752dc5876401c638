/*
 * Appends JSON values to a string the caller owns, leaving what is already there. Text is walked
 * by UTF-8 sequence: ASCII goes through the escaper, well-formed longer sequences are copied
 * whole, and other bytes are replaced. The hex and MAC writers need no escaping, since they emit
 * only hex digits and colons.
 */
#include "text/json_text.h"

#include <charconv>
#include <cmath>

#include "text/text_escapes.h"

namespace netflow {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void AppendEscapedAscii(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (const char* escape = ShortEscape(c)) {
    out += escape;
    return;
  }
  const auto code = static_cast<unsigned char>(c);
  if (code < 0x20 || code == 0x7F) {
    out += "\\u00";
    out += kHexDigits[code >> 4];
    out += kHexDigits[code & 0xF];
    return;
  }
  out += c;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      AppendEscapedAscii(out, text[i]);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a valid character right after a bad byte survives; FF FE 41
      // gives two replacements and an A.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  out += '"';
}

void AppendJsonHex(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '"';
  for (const std::uint8_t byte : bytes) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
  }
  out += '"';
}

void AppendJsonMac(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) {
      out += ':';
    }
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0xF];
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char digits[32];
  // Writes the shortest text that reads back as the same double. That takes at most 24 characters,
  // so 32 cannot overflow.
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

}  // namespace netflow
