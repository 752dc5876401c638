/*
 * Builds exporter addresses from socket addresses, prints them, and orders and hashes them by
 * family and all 16 bytes, which works because the factories leave unused bytes zero.
 */
#include "figures/exporter_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace figures {

ExporterAddress ExporterAddress::FromIpv4(const in_addr& address, std::uint16_t port) {
  ExporterAddress result;
  result.family = Family::kIpv4;
  std::memcpy(result.bytes.data(), &address, sizeof address);
  result.port = port;
  return result;
}

ExporterAddress ExporterAddress::FromIpv6(const in6_addr& address, std::uint16_t port) {
  // A dual-stack socket shows IPv4 senders as ::ffff:a.b.c.d: still the same exporter.
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr v4{};
    // The last 4 bytes are the IPv4 address, already in network order; going through FromIpv4
    // makes the result equal to one from an IPv4 socket.
    std::memcpy(&v4, address.s6_addr + 12, sizeof v4);
    return FromIpv4(v4, port);
  }
  ExporterAddress result;
  result.family = Family::kIpv6;
  std::memcpy(result.bytes.data(), &address, sizeof address);
  result.port = port;
  return result;
}

std::string ExporterAddress::AddressText() const {
  char text[INET6_ADDRSTRLEN] = {};
  const int af = family == Family::kIpv4 ? AF_INET : AF_INET6;
  // Cannot fail: the family is known and the buffer holds the longest form.
  inet_ntop(af, bytes.data(), text, sizeof text);
  return text;
}

std::string ExporterAddress::Text() const {
  const std::string address = AddressText();
  const std::string port_text = std::to_string(port);
  // The brackets keep the port apart from the colons of an IPv6 address.
  return family == Family::kIpv4 ? address + ":" + port_text : "[" + address + "]:" + port_text;
}

bool AddressBefore(const ExporterAddress& a, const ExporterAddress& b) {
  return std::tie(a.family, a.bytes) < std::tie(b.family, b.bytes);
}

// Leaves out the port because SameExporterAddress does: keys that compare equal must hash equal.
std::size_t ExporterAddressHash::operator()(const ExporterAddress& address) const noexcept {
  // FNV-1a over the family and the address bytes.
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  mix(static_cast<std::uint8_t>(address.family));
  std::for_each(address.bytes.begin(), address.bytes.end(), mix);
  return static_cast<std::size_t>(hash);
}

}  // namespace figures
