#include "netflow/ip_to_str.h"

namespace netflow {
namespace {

// Writes 0..255 as decimal digits without leading zeros.
char* PutOctet(char* out, unsigned value) {
  if (value >= 100) {
    *out++ = static_cast<char>('0' + value / 100);
    value %= 100;
    *out++ = static_cast<char>('0' + value / 10);
  } else if (value >= 10) {
    *out++ = static_cast<char>('0' + value / 10);
  }
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

void AppendIPToStr(std::string& out, std::uint32_t address) {
  // The longest text fills 15 characters; no null is written, since the append takes the range up
  // to `end`.
  char text[16];  // "255.255.255.255"
  char* end = PutOctet(text, address & 0xFFu);
  for (int octet = 1; octet < 4; ++octet) {
    *end++ = '.';
    end = PutOctet(end, (address >> (8 * octet)) & 0xFFu);
  }
  out.append(text, end);
}

std::string IPToStr(std::uint32_t address) {
  std::string text;
  AppendIPToStr(text, address);
  return text;
}

}  // namespace netflow
