#include "cli/link_layer_udp.h"

#include <arpa/inet.h>
#include <pcap/dlt.h>

#include <optional>

#include "netflow/wire_load.h"

namespace cli {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint16_t kEtherQinQOld = 0x9100;
constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::size_t kUdpHeaderBytes = 8;

bool Has(Bytes bytes, std::size_t at, std::size_t count) {
  return at <= bytes.size() && bytes.size() - at >= count;
}

FrameUdp Of(FrameUdp::Kind kind) {
  FrameUdp result;
  result.kind = kind;
  return result;
}

// The network layer after the link header: the EtherType, or nothing for an unknown link.
struct NetworkLayer {
  std::uint16_t ether_type = 0;
  std::size_t offset = 0;
};

std::optional<NetworkLayer> AfterEthernet(Bytes frame) {
  std::size_t at = 12;
  for (;;) {
    if (!Has(frame, at, 2)) {
      return NetworkLayer{0, frame.size() + 1};  // marks truncation
    }
    const std::uint16_t type = netflow::LoadBig16(frame, at);
    if (type != kEtherVlan && type != kEtherQinQ && type != kEtherQinQOld) {
      return NetworkLayer{type, at + 2};
    }
    at += 4;  // the tag's TCI, then the next type
  }
}

// BSD loopback: the address family in the capturing host's byte order (null) or big-endian
// (loop). IPv6 has several family numbers among the BSDs.
std::uint16_t FamilyToEtherType(std::uint32_t family) {
  switch (family) {
    case 2:
      return kEtherIpv4;
    case 10:
    case 24:
    case 28:
    case 30:
      return kEtherIpv6;
    default:
      return 0;
  }
}

std::optional<NetworkLayer> AfterBsdLoopback(Bytes frame) {
  if (!Has(frame, 0, 4)) {
    return NetworkLayer{0, frame.size() + 1};
  }
  const std::uint32_t big = std::uint32_t{frame[0]} << 24 | std::uint32_t{frame[1]} << 16 |
                            std::uint32_t{frame[2]} << 8 | frame[3];
  const std::uint32_t little = std::uint32_t{frame[3]} << 24 | std::uint32_t{frame[2]} << 16 |
                               std::uint32_t{frame[1]} << 8 | frame[0];
  std::uint16_t type = FamilyToEtherType(big);
  if (type == 0) {
    type = FamilyToEtherType(little);
  }
  return NetworkLayer{type, 4};
}

std::optional<NetworkLayer> RawIp(Bytes frame) {
  if (frame.empty()) {
    return NetworkLayer{0, 1};
  }
  const int version = frame[0] >> 4;
  return NetworkLayer{version == 4 ? kEtherIpv4 : version == 6 ? kEtherIpv6 : std::uint16_t{0}, 0};
}

std::optional<NetworkLayer> FindNetworkLayer(int link_type, Bytes frame) {
  switch (link_type) {
    case DLT_EN10MB:
      return AfterEthernet(frame);
    case DLT_LINUX_SLL:  // 16 bytes, protocol type last
      return Has(frame, 14, 2) ? NetworkLayer{netflow::LoadBig16(frame, 14), 16}
                               : NetworkLayer{0, frame.size() + 1};
    case DLT_LINUX_SLL2:  // 20 bytes, protocol type first
      return Has(frame, 0, 20) ? NetworkLayer{netflow::LoadBig16(frame, 0), 20}
                               : NetworkLayer{0, frame.size() + 1};
    case DLT_RAW:
    case DLT_IPV4:
    case DLT_IPV6:
      return RawIp(frame);
    case DLT_NULL:
    case DLT_LOOP:
      return AfterBsdLoopback(frame);
    default:
      return std::nullopt;
  }
}

// The UDP header and payload in `ip_payload` (already cut to the IP datagram's length).
FrameUdp ReadUdp(Bytes ip_payload, std::string source) {
  if (!Has(ip_payload, 0, kUdpHeaderBytes)) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  const std::uint16_t length = netflow::LoadBig16(ip_payload, 4);
  if (length < kUdpHeaderBytes || length > ip_payload.size()) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  FrameUdp result;
  result.kind = FrameUdp::Kind::kUdp;
  result.source = std::move(source);
  result.source_port = netflow::LoadBig16(ip_payload, 0);
  result.destination_port = netflow::LoadBig16(ip_payload, 2);
  result.payload = ip_payload.subspan(kUdpHeaderBytes, length - kUdpHeaderBytes);
  return result;
}

std::string AddressText(int family, const std::uint8_t* address) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(family, address, text, sizeof text);
  return text;
}

FrameUdp ReadIpv4(Bytes packet) {
  if (!Has(packet, 0, 20)) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  const std::size_t header_bytes = std::size_t{packet[0] & 0x0Fu} * 4;
  const std::uint16_t total = netflow::LoadBig16(packet, 2);
  if ((packet[0] >> 4) != 4 || header_bytes < 20 || total < header_bytes) {
    return Of(FrameUdp::Kind::kNotUdp);
  }
  const std::uint16_t fragment = netflow::LoadBig16(packet, 6);
  const bool more_fragments = (fragment & 0x2000) != 0;
  const bool later_fragment = (fragment & 0x1FFF) != 0;
  if (packet[9] != kProtocolUdp) {
    return Of(FrameUdp::Kind::kNotUdp);
  }
  if (more_fragments || later_fragment) {
    return Of(FrameUdp::Kind::kFragment);
  }
  if (total > packet.size()) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  return ReadUdp(packet.subspan(header_bytes, total - header_bytes),
                 AddressText(AF_INET, packet.data() + 12));
}

// Walks the extension headers that carry their own length; anything else ends the walk.
FrameUdp ReadIpv6(Bytes packet) {
  constexpr std::size_t kFixedHeader = 40;
  if (!Has(packet, 0, kFixedHeader)) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  const std::size_t payload_length = netflow::LoadBig16(packet, 4);
  if (payload_length == 0) {
    return Of(FrameUdp::Kind::kNotUdp);  // a jumbogram, never NetFlow
  }
  if (!Has(packet, kFixedHeader, payload_length)) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  const Bytes datagram = packet.subspan(0, kFixedHeader + payload_length);
  std::uint8_t next = packet[6];
  std::size_t at = kFixedHeader;
  for (;;) {
    if (at > datagram.size()) {
      return Of(FrameUdp::Kind::kTruncated);
    }
    if (next == kProtocolUdp) {
      return ReadUdp(datagram.subspan(at), AddressText(AF_INET6, packet.data() + 8));
    }
    if (!Has(datagram, at, 8)) {
      return Of(next == 0 || next == 43 || next == 44 || next == 51 || next == 60
                    ? FrameUdp::Kind::kTruncated
                    : FrameUdp::Kind::kNotUdp);
    }
    switch (next) {
      case 0:   // hop-by-hop options
      case 43:  // routing
      case 60:  // destination options
        next = datagram[at];
        at += (std::size_t{datagram[at + 1]} + 1) * 8;
        break;
      case 51:  // authentication header
        next = datagram[at];
        at += (std::size_t{datagram[at + 1]} + 2) * 4;
        break;
      case 44:  // fragment: any piece alone lacks the whole datagram
        return Of(FrameUdp::Kind::kFragment);
      default:
        return Of(FrameUdp::Kind::kNotUdp);
    }
  }
}

}  // namespace

bool IsReadableLinkType(int link_type) {
  return FindNetworkLayer(link_type, Bytes()).has_value();
}

FrameUdp FindUdpDatagram(int link_type, Bytes frame) {
  const std::optional<NetworkLayer> network = FindNetworkLayer(link_type, frame);
  if (!network) {
    return Of(FrameUdp::Kind::kNotUdp);
  }
  if (network->offset > frame.size()) {
    return Of(FrameUdp::Kind::kTruncated);
  }
  const Bytes packet = frame.subspan(network->offset);
  switch (network->ether_type) {
    case kEtherIpv4:
      return ReadIpv4(packet);
    case kEtherIpv6:
      return ReadIpv6(packet);
    default:
      return Of(FrameUdp::Kind::kNotUdp);
  }
}

}  // namespace cli
