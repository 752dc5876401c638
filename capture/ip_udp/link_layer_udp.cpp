/*
 * Finds where the network layer of a captured frame starts, judged by the link type, and hands the
 * rest of the frame with its EtherType to FindUdpInIpPacket. FindNetworkLayer gives nothing for a
 * link type it does not handle, and an offset past the end of the frame when the link header is
 * cut short. IsReadableLinkType asks the same switch, so the two public functions agree on which
 * link types are handled.
 */
#include "capture/ip_udp/link_layer_udp.h"

#include <pcap/dlt.h>

#include <optional>

#include "capture/ip_udp/ip_udp.h"
#include "netflow/wire/wire_load.h"

namespace capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint16_t kEtherQinQOld = 0x9100;

// The network layer after the link header: the EtherType, or nothing for an unknown link.
struct NetworkLayer {
  std::uint16_t ether_type = 0;
  std::size_t offset = 0;
};

std::optional<NetworkLayer> AfterEthernet(Bytes frame) {
  // The type follows two 6-byte MAC addresses. With one tag, 0x8100 stands at 12, the inner type
  // at 16, and the network layer starts at 18. Stacked tags repeat the step until another type or
  // the end of the frame.
  std::size_t at = 12;
  for (;;) {
    if (!HasBytes(frame, at, 2)) {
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
      return kEtherTypeIpv4;
    case 10:
    case 24:
    case 28:
    case 30:
      return kEtherTypeIpv6;
    default:
      return 0;
  }
}

std::optional<NetworkLayer> AfterBsdLoopback(Bytes frame) {
  if (!HasBytes(frame, 0, 4)) {
    return NetworkLayer{0, frame.size() + 1};
  }
  const std::uint32_t big = std::uint32_t{frame[0]} << 24 | std::uint32_t{frame[1]} << 16 |
                            std::uint32_t{frame[2]} << 8 | frame[3];
  const std::uint32_t little = std::uint32_t{frame[3]} << 24 | std::uint32_t{frame[2]} << 16 |
                               std::uint32_t{frame[1]} << 8 | frame[0];
  // The capturing host's byte order is unknown, so both are tried: 02 00 00 00 reads as
  // 0x02000000, which is no family, then as 2, which is IPv4. The known families are all below
  // 256, so no value matches both ways.
  std::uint16_t type = FamilyToEtherType(big);
  if (type == 0) {
    type = FamilyToEtherType(little);
  }
  return NetworkLayer{type, 4};
}

std::optional<NetworkLayer> RawIp(Bytes frame) {
  if (frame.empty()) {
    // Offset 1 lies past the end of an empty frame, which marks truncation.
    return NetworkLayer{0, 1};
  }
  // The version is the high half of the first byte: 0x45 gives 4. It decides even where the link
  // type already names a version.
  const int version = frame[0] >> 4;
  return NetworkLayer{version == 4   ? kEtherTypeIpv4
                      : version == 6 ? kEtherTypeIpv6
                                     : std::uint16_t{0},
                      0};
}

std::optional<NetworkLayer> FindNetworkLayer(int link_type, Bytes frame) {
  switch (link_type) {
    case DLT_EN10MB:
      return AfterEthernet(frame);
    case DLT_LINUX_SLL:  // 16 bytes, protocol type last
      return HasBytes(frame, 14, 2) ? NetworkLayer{netflow::LoadBig16(frame, 14), 16}
                                    : NetworkLayer{0, frame.size() + 1};
    case DLT_LINUX_SLL2:  // 20 bytes, protocol type first
      return HasBytes(frame, 0, 20) ? NetworkLayer{netflow::LoadBig16(frame, 0), 20}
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

}  // namespace

bool IsReadableLinkType(int link_type) {
  // Handled link types give a value even for an empty frame, so only an unknown one yields false.
  return FindNetworkLayer(link_type, Bytes()).has_value();
}

IpUdp FindUdpDatagram(int link_type, Bytes frame) {
  const std::optional<NetworkLayer> network = FindNetworkLayer(link_type, frame);
  if (!network) {
    return IpUdpOfKind(IpUdp::Kind::kNotUdp);
  }
  // This must come before subspan, which is undefined for an offset past the end. An offset equal
  // to the size passes on an empty packet.
  if (network->offset > frame.size()) {
    return IpUdpOfKind(IpUdp::Kind::kTruncated);
  }
  return FindUdpInIpPacket(network->ether_type, frame.subspan(network->offset));
}

}  // namespace capture
