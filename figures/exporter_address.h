#pragma once

#include <netinet/in.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace figures {

// The sender of an export datagram: an IPv4 or IPv6 address and the UDP port it sent from.
// Figures are kept per address; the port is the one of the latest datagram, so an exporter
// that restarts on a new source port stays one exporter.
struct ExporterAddress {
  enum class Family : std::uint8_t { kIpv4, kIpv6 };

  static ExporterAddress FromIpv4(const in_addr& address, std::uint16_t port);
  // An IPv4-mapped address (::ffff:a.b.c.d) becomes the IPv4 address.
  static ExporterAddress FromIpv6(const in6_addr& address, std::uint16_t port);

  // "192.0.2.7" or "2001:db8::1", without the port.
  std::string AddressText() const;
  // "192.0.2.7:2055" or "[2001:db8::1]:2055".
  std::string Text() const;
  // Same family and address bytes, whatever the port.
  bool SameAddress(const ExporterAddress& other) const {
    return family == other.family && bytes == other.bytes;
  }

  Family family = Family::kIpv4;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first 4, the rest zero
  std::uint16_t port = 0;                // host byte order
};

// Orders by family, then address bytes: the order rows are shown in.
bool AddressBefore(const ExporterAddress& a, const ExporterAddress& b);

// Hashes family and address bytes, not the port.
struct ExporterAddressHash {
  std::size_t operator()(const ExporterAddress& address) const noexcept;
};

struct SameExporterAddress {
  bool operator()(const ExporterAddress& a, const ExporterAddress& b) const noexcept {
    return a.SameAddress(b);
  }
};

}  // namespace figures
