/*
 * Builds the IPv4 and UDP headers for a payload that is sent separately. The size is checked
 * first, then the IP fields are written, then the IP checksum, and last the UDP header, whose
 * checksum reads the addresses back from the IP header just laid out.
 */
#include "capture/ip_udp/ipv4_udp_packet.h"

#include <algorithm>

#include "capture/ip_udp/udp_header.h"

namespace capture {
namespace {

constexpr std::size_t kMostPacketBytes = 65535;
constexpr std::uint8_t kTimeToLive = 64;

}  // namespace

bool BuildIpv4UdpHeaders(const Ipv4UdpEnd& source, const Ipv4UdpEnd& destination,
                         std::size_t payload_size, std::uint32_t payload_sum,
                         Ipv4UdpHeaders& headers) {
  const std::size_t total = kIpv4HeaderBytes + kUdpHeaderBytes + payload_size;
  // The total length field has 16 bits. On false, `headers` is left as it was.
  if (total > kMostPacketBytes) {
    return false;
  }
  // The IP checksum needs its own field to be 0 while it sums; this also leaves the fragment flags
  // and offset 0.
  headers.fill(0);
  std::uint8_t* ip = headers.data();
  ip[0] = 0x45;  // version 4, five 32-bit words
  PutBigEndian16(ip + 2, static_cast<std::uint16_t>(total));
  ip[8] = kTimeToLive;
  ip[9] = kProtocolUdp;
  std::ranges::copy(source.address, ip + 12);
  std::ranges::copy(destination.address, ip + 16);
  // Identification 0: the kernel picks one.
  PutBigEndian16(ip + 10, ChecksumOf(ChecksumSum({ip, kIpv4HeaderBytes})));
  PutUdpHeader(ip + kIpv4HeaderBytes, source.port, destination.port, payload_size, {ip + 12, 8},
               payload_sum);
  return true;
}

}  // namespace capture
