#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

namespace test_support {

// A dotted quad written in a test; a typo gives 0.0.0.0.
inline in_addr Ipv4(const char* text) {
  in_addr address{};
  ::inet_pton(AF_INET, text, &address);
  return address;
}

}  // namespace test_support
