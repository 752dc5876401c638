/*
 * Finds the UDP header and payload in one IPv4 or IPv6 packet, and also in the first piece of a
 * fragmented datagram. The EtherType picks the reader, which checks the IP header and then hands
 * whole datagrams to ReadUdp and first pieces to ReadFirstPiece. Both build on UdpHeaderIn, which
 * tolerates a payload that is cut short; ReadUdp then adds the strict length check. The payload
 * span points into the caller's packet, whose bytes must outlive the result.
 */
#include "capture/ip_udp/ip_udp.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "netflow/wire/wire_load.h"

namespace capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The UDP header at the start of `bytes` and as much of the payload as they hold, or nothing
// when they are shorter than the header.
std::optional<IpUdp> UdpHeaderIn(Bytes bytes, const netflow::IpAddress& source,
                                 const netflow::IpAddress& destination) {
  if (!HasBytes(bytes, 0, kUdpHeaderBytes)) {
    return std::nullopt;
  }
  // A first piece carries the UDP length of the whole datagram, so it is limited to the bytes at
  // hand: 4008 in a piece of 1480 gives 1472 payload bytes, and a length of 3 gives none.
  // std::clamp needs its lower bound not above the upper one, which the size check before it
  // ensures.
  const std::size_t length =
      std::clamp<std::size_t>(netflow::LoadBig16(bytes, 4), kUdpHeaderBytes, bytes.size());
  IpUdp found;
  found.has_udp_header = true;
  found.source = source;
  found.destination = destination;
  found.source_port = netflow::LoadBig16(bytes, 0);
  found.destination_port = netflow::LoadBig16(bytes, 2);
  found.payload = bytes.subspan(kUdpHeaderBytes, length - kUdpHeaderBytes);
  // The kind is still the default kNotUdp here; the callers set it.
  return found;
}

// The UDP datagram that is `ip_payload` (already cut to the IP datagram's length).
IpUdp ReadUdp(Bytes ip_payload, const netflow::IpAddress& source,
              const netflow::IpAddress& destination) {
  std::optional<IpUdp> found = UdpHeaderIn(ip_payload, source, destination);
  if (!found) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  // The field is read again because UdpHeaderIn has already clamped its copy, which hides a length
  // that is too small or too large.
  const std::uint16_t length = netflow::LoadBig16(ip_payload, 4);
  if (length < kUdpHeaderBytes || length > ip_payload.size()) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  found->kind = IpUdp::Kind::kUdp;
  return *found;
}

// The first piece of a fragmented datagram: its UDP header when `piece` holds one.
IpUdp ReadFirstPiece(Bytes piece, const netflow::IpAddress& source,
                     const netflow::IpAddress& destination) {
  // A piece shorter than the UDP header is still a kFragment, but has_udp_header stays false and
  // addresses and ports stay unset.
  IpUdp found = UdpHeaderIn(piece, source, destination).value_or(IpUdp{});
  found.kind = IpUdp::Kind::kFragment;
  return found;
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
  if (!HasBytes(packet, 0, kIpv4HeaderBytes)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  // The low four bits count 32-bit words, so 0x45 gives 20 bytes and 0x46 gives 24.
  const std::size_t header_bytes = std::size_t{packet[0] & 0x0Fu} * 4;
  const std::uint16_t total = netflow::LoadBig16(packet, 2);
  if ((packet[0] >> 4) != 4 || header_bytes < kIpv4HeaderBytes || total < header_bytes) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);
  }
  const std::uint16_t fragment = netflow::LoadBig16(packet, 6);
  const bool more_fragments = (fragment & 0x2000) != 0;
  const bool later_fragment = (fragment & 0x1FFF) != 0;
  if (packet[9] != kProtocolUdp) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);
  }
  // Tested before more_fragments because a middle piece has both an offset and that flag, and its
  // first bytes are payload that would be misread as ports.
  if (later_fragment) {
    return IpUdpOfKind(IpUdp::Kind::kFragment);
  }
  if (more_fragments) {
    // A first piece may be cut short by the capture and still show its ports, so the smaller
    // length counts. Header options can end past the captured bytes (a 24-byte header in a 20-byte
    // packet), and then the piece is empty.
    const std::size_t end = std::min<std::size_t>(total, packet.size());
    return ReadFirstPiece(
        header_bytes <= end ? packet.subspan(header_bytes, end - header_bytes) : Bytes(),
        Ipv4At(packet, 12), Ipv4At(packet, 16));
  }
  if (total > packet.size()) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  return ReadUdp(packet.subspan(header_bytes, total - header_bytes), Ipv4At(packet, 12),
                 Ipv4At(packet, 16));
}

// Walks the extension headers that carry their own length; anything else ends the walk.
IpUdp ReadIpv6(Bytes packet) {
  if (!HasBytes(packet, 0, kIpv6HeaderBytes)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  const std::size_t payload_length = netflow::LoadBig16(packet, 4);
  if (payload_length == 0) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);  // a jumbogram, never NetFlow
  }
  if (!HasBytes(packet, kIpv6HeaderBytes, payload_length)) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  const Bytes datagram = packet.subspan(0, kIpv6HeaderBytes + payload_length);
  std::uint8_t next = packet[6];
  std::size_t at = kIpv6HeaderBytes;
  for (;;) {
    // Equal to the size is allowed: nothing is left, and the checks below turn that into a result.
    // Only a header length that points past the end stops here.
    if (at > datagram.size()) {
      return IpUdpOfKind(IpUdp::Kind::kTruncated);
    }
    if (next == kProtocolUdp) {
      return ReadUdp(datagram.subspan(at), Ipv6At(packet, 8), Ipv6At(packet, 24));
    }
    // The extension headers handled below take at least 8 bytes, and the fragment case relies on
    // this check for its reads and for the cut at at + 8.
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
        // Both length rules advance by at least 8 bytes, even for a length byte of 0, so the loop
        // ends. Here 1 gives 16 bytes; for the authentication header 4 gives 24.
        at += (std::size_t{datagram[at + 1]} + 1) * 8;
        break;
      case 51:  // authentication header
        next = datagram[at];
        at += (std::size_t{datagram[at + 1]} + 2) * 4;
        break;
      case 44:  // fragment: any piece alone lacks the whole datagram; the first may start it
        // The shift drops the more-fragments flag and two reserved bits: 0x0001 gives offset 0, a
        // first piece, while 0x05A9 gives 181. The UDP header is looked for only when it directly
        // follows the fragment header.
        if ((netflow::LoadBig16(datagram, at + 2) >> 3) == 0 && datagram[at] == kProtocolUdp) {
          return ReadFirstPiece(datagram.subspan(at + 8), Ipv6At(packet, 8), Ipv6At(packet, 24));
        }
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
