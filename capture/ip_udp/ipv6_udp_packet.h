#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/ip_udp/ip_udp_layout.h"

namespace capture {

// An IPv6 address in network order and a port, one end of a UDP datagram.
struct Ipv6UdpEnd {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
};

inline constexpr std::size_t kIpv6UdpHeaderBytes = kIpv6HeaderBytes + kUdpHeaderBytes;
using Ipv6UdpHeaders = std::array<std::uint8_t, kIpv6UdpHeaderBytes>;

// Writes the headers of an IPv6 packet (no extension headers, hop limit 64) carrying a payload
// of payload_size bytes as a UDP datagram from `source` to `destination`, the UDP checksum
// filled in, as a raw IPv6 socket of IPPROTO_RAW sends it with the payload after them.
// payload_sum is ChecksumSum of the payload. False when the payload does not fit one packet
// without a jumbo option.
bool BuildIpv6UdpHeaders(const Ipv6UdpEnd& source, const Ipv6UdpEnd& destination,
                         std::size_t payload_size, std::uint32_t payload_sum,
                         Ipv6UdpHeaders& headers);

}  // namespace capture
