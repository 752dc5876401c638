/*
 * Finds the UDP datagram in one IPv4 or IPv6 packet and returns its addresses, ports and payload,
 * or the kind of obstacle met. The EtherType picks the reader, which checks the IP header, cuts
 * off bytes past the IP length and passes the rest to ReadUdp. The payload is not copied: the
 * result's span points into the caller's packet, whose bytes must outlive it.
 */
#include "capture/ip_udp.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "netflow/wire/wire_load.h"

namespace capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::size_t kUdpHeaderBytes = 8;

// The UDP header and payload in `ip_payload` (already cut to the IP datagram's length).
IpUdp ReadUdp(Bytes ip_payload, const netflow::IpAddress& source,
              const netflow::IpAddress& destination) {
  if (!HasBytes(ip_payload, 0, kUdpHeaderBytes)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  const std::uint16_t length = netflow::LoadBig16(ip_payload, 4);
  // The UDP length counts its own header, so 28 means 20 payload bytes. A value below 8 would make
  // the subtraction below wrap around, and one past the IP payload would reach outside the span.
  if (length < kUdpHeaderBytes || length > ip_payload.size()) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  IpUdp result;
  result.kind = IpUdp::Kind::kUdp;
  result.source = source;
  result.destination = destination;
  result.source_port = netflow::LoadBig16(ip_payload, 0);
  result.destination_port = netflow::LoadBig16(ip_payload, 2);
  result.payload = ip_payload.subspan(kUdpHeaderBytes, length - kUdpHeaderBytes);
  return result;
}

netflow::IpAddress Ipv4At(Bytes packet, std::size_t at) {
  std::array<std::uint8_t, 4> octets{};
  std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(at), octets.size(), octets.begin());
  return netflow::IpAddress::V4(octets);
}

netflow::IpAddress Ipv6At(Bytes packet, std::size_t at) {
  std::array<std::uint8_t, 16> octets{};
  std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(at), octets.size(), octets.begin());
  return netflow::IpAddress::Sender(octets);
}

IpUdp ReadIpv4(Bytes packet) {
  if (!HasBytes(packet, 0, 20)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  // The low four bits count 32-bit words: 0x46 gives 24 bytes, of which 4 are options.
  const std::size_t header_bytes = std::size_t{packet[0] & 0x0Fu} * 4;
  const std::uint16_t total = netflow::LoadBig16(packet, 2);
  if ((packet[0] >> 4) != 4 || header_bytes < 20 || total < header_bytes) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);
  }
  const std::uint16_t fragment = netflow::LoadBig16(packet, 6);
  const bool more_fragments = (fragment & 0x2000) != 0;
  const bool later_fragment = (fragment & 0x1FFF) != 0;
  // The protocol is tested before the fragment bits, so pieces of other protocols come out as
  // kNotUdp. The captured size is tested last, so a fragment that was cut short is still
  // kFragment.
  if (packet[9] != kProtocolUdp) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);
  }
  if (more_fragments || later_fragment) {
    return IpUdpOfKind(IpUdp::Kind::kFragment);
  }
  if (total > packet.size()) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  // Here header_bytes <= total <= packet.size(), which keeps the cut in bounds and drops
  // link-layer padding behind the datagram.
  return ReadUdp(packet.subspan(header_bytes, total - header_bytes), Ipv4At(packet, 12),
                 Ipv4At(packet, 16));
}

// Walks the extension headers that carry their own length; anything else ends the walk.
IpUdp ReadIpv6(Bytes packet) {
  constexpr std::size_t kFixedHeader = 40;
  if (!HasBytes(packet, 0, kFixedHeader)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  const std::size_t payload_length = netflow::LoadBig16(packet, 4);
  if (payload_length == 0) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);  // a jumbogram, never NetFlow
  }
  if (!HasBytes(packet, kFixedHeader, payload_length)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  const Bytes datagram = packet.subspan(0, kFixedHeader + payload_length);
  std::uint8_t next = packet[6];
  std::size_t at = kFixedHeader;
  for (;;) {
    // An extension header's own length can carry `at` past the end. Landing exactly on the end
    // passes; with UDP next, ReadUdp then gets an empty span and reports it as truncated.
    if (at > datagram.size()) {
      return IpUdpOfKind(IpUdp::Kind::kTruncated);
    }
    if (next == kProtocolUdp) {
      return ReadUdp(datagram.subspan(at), Ipv6At(packet, 8), Ipv6At(packet, 24));
    }
    // The extension headers handled below take at least 8 bytes, so a shorter rest means a cut
    // header for their numbers and another protocol for other numbers.
    if (!HasBytes(datagram, at, 8)) {
      return IpUdpOfKind(next == 0 || next == 43 || next == 44 || next == 51 || next == 60
                             ? IpUdp::Kind::kTruncated
                             : IpUdp::Kind::kNotUdp);
    }
    switch (next) {
      case 0:   // hop-by-hop options
      case 43:  // routing
      case 60:  // destination options
        next = datagram[at];
        // The length byte counts 8-byte units beyond the first: 1 gives 16 bytes. Even 0 advances
        // by 8, so the walk cannot stand still.
        at += (std::size_t{datagram[at + 1]} + 1) * 8;
        break;
      case 51:  // authentication header
        next = datagram[at];
        // This header counts 4-byte units less two: 4 gives 24 bytes.
        at += (std::size_t{datagram[at + 1]} + 2) * 4;
        break;
      case 44:  // fragment: any piece alone lacks the whole datagram
        return IpUdpOfKind(IpUdp::Kind::kFragment);
      default:
        return IpUdpOfKind(IpUdp::Kind::kNotUdp);
    }
  }
}

}  // namespace

IpUdp FindUdpInIpPacket(std::uint16_t ether_type, Bytes packet) {
  switch (ether_type) {
    case kEtherTypeIpv4:
      return ReadIpv4(packet);
    case kEtherTypeIpv6:
      return ReadIpv6(packet);
    default:
      return IpUdpOfKind(IpUdp::Kind::kNotUdp);
  }
}

}  // namespace capture
