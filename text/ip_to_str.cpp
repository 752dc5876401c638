/*
 * Formats IPv4 addresses as dotted text without any division at run time. Every entry point ends
 * in PutIPToStr, which takes octets from the low byte upwards and copies each one's digits from a
 * table built at compile time. For example, 0x0A01A8C0 gives 192.168.1.10.
 */
#include "text/ip_to_str.h"

#include <array>
#include <cstring>

namespace netflow {
namespace {

// 0..255 as decimal digits without leading zeros, looked up: addresses fill most of a flow line.
struct OctetText {
  char digits[3];
  std::uint8_t size;
};

constexpr std::array<OctetText, 256> kOctetTexts = [] {
  std::array<OctetText, 256> texts{};
  for (unsigned value = 0; value < texts.size(); ++value) {
    OctetText& text = texts[value];
    if (value >= 100) {
      text.digits[text.size++] = static_cast<char>('0' + value / 100);
    }
    if (value >= 10) {
      text.digits[text.size++] = static_cast<char>('0' + value / 10 % 10);
    }
    text.digits[text.size++] = static_cast<char>('0' + value % 10);
  }
  return texts;
}();

char* PutOctet(char* out, unsigned value) {
  const OctetText& text = kOctetTexts[value];
  // A fixed three-byte copy may write past the digits, but the next piece overwrites the excess.
  // The last octet starts at offset 12 at the latest, so the copy ends within the 15 bytes.
  std::memcpy(out, text.digits, sizeof text.digits);  // the buffer has room for all three
  return out + text.size;
}

}  // namespace

char* PutIPToStr(char* out, std::uint32_t address) {
  char* end = PutOctet(out, address & 0xFFu);
  for (int octet = 1; octet < 4; ++octet) {
    *end++ = '.';
    end = PutOctet(end, (address >> (8 * octet)) & 0xFFu);
  }
  return end;
}

void AppendIPToStr(std::string& out, std::uint32_t address) {
  char text[kIPToStrMaxSize];
  out.append(text, PutIPToStr(text, address));
}

void AppendIPv4Text(std::string& out, std::span<const std::uint8_t, 4> octets) {
  // Shifting puts octets[0] in the low byte whatever the host's byte order.
  AppendIPToStr(out, std::uint32_t{octets[0]} | std::uint32_t{octets[1]} << 8 |
                         std::uint32_t{octets[2]} << 16 | std::uint32_t{octets[3]} << 24);
}

std::string IPToStr(std::uint32_t address) {
  std::string text;
  AppendIPToStr(text, address);
  return text;
}

}  // namespace netflow
