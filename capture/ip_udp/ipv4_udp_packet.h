#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/ip_udp/ip_udp_layout.h"

namespace capture {

// An IPv4 address in network order and a port, one end of a UDP datagram.
struct Ipv4UdpEnd {
  std::array<std::uint8_t, 4> address{};
  std::uint16_t port = 0;
};

inline constexpr std::size_t kIpv4UdpHeaderBytes = kIpv4HeaderBytes + kUdpHeaderBytes;
using Ipv4UdpHeaders = std::array<std::uint8_t, kIpv4UdpHeaderBytes>;

// Writes the headers of an IPv4 packet (no options, not fragmented, time to live 64) carrying a
// payload of payload_size bytes as a UDP datagram from `source` to `destination`, both checksums
// filled in, as a raw socket with IP_HDRINCL sends it with the payload after them. payload_sum
// is ChecksumSum of the payload, so several copies of one payload sum it once. False when the
// payload does not fit one IPv4 packet.
bool BuildIpv4UdpHeaders(const Ipv4UdpEnd& source, const Ipv4UdpEnd& destination,
                         std::size_t payload_size, std::uint32_t payload_sum,
                         Ipv4UdpHeaders& headers);

}  // namespace capture
