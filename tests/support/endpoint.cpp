/*
 * Turns address texts into the netflow address types. IPv4 is tried first and IPv6 second, and
 * Endpoint adds the port to the result.
 */
#include "tests/support/endpoint.h"

#include <arpa/inet.h>

#include <array>
#include <stdexcept>
#include <string>

namespace test_support {

netflow::IpAddress Address(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string typed(text);
  std::array<std::uint8_t, 4> v4{};
  if (::inet_pton(AF_INET, typed.c_str(), v4.data()) == 1) {
    return netflow::IpAddress::V4(v4);
  }
  std::array<std::uint8_t, 16> v6{};
  if (::inet_pton(AF_INET6, typed.c_str(), v6.data()) == 1) {
    return netflow::IpAddress::Sender(v6);
  }
  throw std::invalid_argument("not an IP address: " + typed);
}

netflow::ExporterAddress Endpoint(std::string_view address, std::uint16_t port) {
  return {.address = Address(address), .port = port};
}

}  // namespace test_support
