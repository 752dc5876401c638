#include "capture/ip_udp/ipv6_udp_packet.h"

#include <algorithm>

#include "capture/ip_udp/udp_header.h"

namespace capture {
namespace {

constexpr std::size_t kMostUdpBytes = 65535;  // the payload length field's limit
constexpr std::uint8_t kHopLimit = 64;

}  // namespace

bool BuildIpv6UdpHeaders(const Ipv6UdpEnd& source, const Ipv6UdpEnd& destination,
                         std::size_t payload_size, std::uint32_t payload_sum,
                         Ipv6UdpHeaders& headers) {
  if (kUdpHeaderBytes + payload_size > kMostUdpBytes) {
    return false;
  }
  headers.fill(0);
  std::uint8_t* ip = headers.data();
  ip[0] = 0x60;  // version 6, traffic class and flow label 0
  PutBigEndian16(ip + 4, static_cast<std::uint16_t>(kUdpHeaderBytes + payload_size));
  ip[6] = kProtocolUdp;
  ip[7] = kHopLimit;
  std::ranges::copy(source.address, ip + 8);
  std::ranges::copy(destination.address, ip + 24);
  // The UDP checksum is mandatory over IPv6.
  PutUdpHeader(ip + kIpv6HeaderBytes, source.port, destination.port, payload_size, {ip + 8, 32},
               payload_sum);
  return true;
}

}  // namespace capture
