#include "capture/ip_udp/ipv4_text.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "text/ip_to_str.h"

namespace capture {

std::optional<in_addr> ParseDottedQuad(const std::string& text) {
  in_addr address{};
  if (text.find('\0') != std::string::npos) {  // inet_pton would stop reading there
    return std::nullopt;
  }
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) {
    return std::nullopt;
  }
  return address;
}

std::string DottedQuad(const in_addr& address) {
  // Once per datagram, and inet_ntop formats through sprintf.
  std::array<std::uint8_t, 4> octets;
  std::memcpy(octets.data(), &address.s_addr, octets.size());  // network order: first octet first
  std::string text;
  netflow::AppendIPv4Text(text, octets);
  return text;
}

}  // namespace capture
