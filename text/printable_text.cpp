/*
 * Makes untrusted text fit to show on a terminal or in a log line by writing control characters
 * and malformed UTF-8 as visible escapes. Printable ASCII and other well-formed sequences pass
 * unchanged.
 */
#include "text/printable_text.h"

#include "text/text_escapes.h"

namespace netflow {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscapedByte(std::string& out, unsigned char byte) {
  if (const char* escape = ShortEscape(static_cast<char>(byte))) {
    out += escape;
    return;
  }
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xF];
}

// U+0080 to U+009F: terminals take some of them (CSI, OSC) as the start of a control sequence.
bool IsC1Control(std::string_view sequence) {
  // These code points are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is the first one
  // let through.
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) < 0xA0;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        AppendEscapedByte(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text, i);
    const std::string_view sequence = text.substr(i, length);
    if (length == 0 || IsC1Control(sequence)) {
      // A malformed position escapes one byte and decoding resumes at the next; a C1 control has
      // both bytes escaped, so U+009B becomes \xC2\x9B.
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < escaped; ++k) {
        AppendEscapedByte(out, static_cast<unsigned char>(text[i + k]));
      }
      i += escaped;
      continue;
    }
    out.append(sequence);
    i += length;
  }
  return out;
}

}  // namespace netflow
