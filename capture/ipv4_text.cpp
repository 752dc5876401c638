#include "capture/ipv4_text.h"

#include <arpa/inet.h>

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
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);  // cannot fail: family and size are right
  return text;
}

}  // namespace capture
