#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace netflow {

// An IPv4 or IPv6 address as its bytes in network order; IPv4 uses the first four. IPv4
// addresses sort before IPv6 ones.
struct IpAddress {
  bool is_ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};

  static IpAddress V4(std::array<std::uint8_t, 4> octets);
  static IpAddress V6(const std::array<std::uint8_t, 16>& octets);
  // A sender's IPv6 address; an IPv4-mapped one (::ffff:a.b.c.d) is the IPv4 sender it stands
  // for, as a dual-stack socket shows it.
  static IpAddress Sender(const std::array<std::uint8_t, 16>& octets);

  friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
};

// Where datagrams came from: the exporter's address and UDP port. Where the port must not count,
// key by `address` alone (IpAddressHash).
struct ExporterAddress {
  IpAddress address;
  std::uint16_t port = 0;

  friend auto operator<=>(const ExporterAddress&, const ExporterAddress&) = default;
};

// "192.0.2.7" or "2001:db8::1" (RFC 5952 form).
void AppendAddressText(std::string& out, const IpAddress& address);
std::string AddressText(const IpAddress& address);
// "192.0.2.7:2055" or "[2001:db8::1]:2055".
void AppendEndpointText(std::string& out, const IpAddress& address, std::uint16_t port);
// The same into a buffer with room for kEndpointTextMaxSize characters; returns the end.
// "[", an IPv6 text with its terminating null (INET6_ADDRSTRLEN), "]:" and the port.
inline constexpr std::size_t kEndpointTextMaxSize = 1 + 46 + 2 + 5;
char* PutEndpointText(char* out, const IpAddress& address, std::uint16_t port);
// The same as a string.
std::string EndpointText(const ExporterAddress& endpoint);

struct ExporterAddressHash {
  std::size_t operator()(const ExporterAddress& exporter) const noexcept;
};
// The address alone: what an exporter that moved to another port keeps.
struct IpAddressHash {
  std::size_t operator()(const IpAddress& address) const noexcept {
    return ExporterAddressHash{}(ExporterAddress{address, 0});
  }
};

}  // namespace netflow
