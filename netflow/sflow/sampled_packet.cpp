/*
 * Reads addresses, protocol and ports from the first bytes of a packet, which may stop at any
 * point. ReadSampledHeader picks the outermost layer, and each reader passes what follows its own
 * header inward: Ethernet to IP, IP to the ports. Lengths are checked before bytes are loaded, and
 * a reader that meets a short or foreign header returns, leaving the values set so far.
 */
#include "netflow/sflow/sampled_packet.h"

#include <algorithm>

#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

constexpr std::uint32_t kHeaderEthernet = 1;
constexpr std::uint32_t kHeaderIpv4 = 11;
constexpr std::uint32_t kHeaderIpv6 = 12;
constexpr std::size_t kEthernetHeader = 14;
constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::size_t kMostVlanTags = 2;
constexpr std::size_t kIpv4MinHeader = 20;
constexpr std::size_t kIpv6Header = 40;
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kUdp = 17;

// Does not check the range; the callers' minimum header sizes do. The last IPv4 address ends at 16
// + 4 = 20, the last IPv6 address at 24 + 16 = 40.
IpAddress AddressAt(std::span<const std::uint8_t> bytes, std::size_t offset, bool ipv6) {
  IpAddress address;
  address.is_ipv6 = ipv6;
  const std::size_t size = ipv6 ? 16 : 4;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, address.bytes.begin());
  return address;
}

void ReadPorts(std::span<const std::uint8_t> transport, std::uint8_t protocol,
               SampledPacket& packet) {
  // TCP and UDP both begin with the source and destination ports, so four bytes are enough even
  // when the rest of their header was cut off.
  if ((protocol == kTcp || protocol == kUdp) && transport.size() >= 4) {
    packet.source_port = LoadBig16(transport, 0);
    packet.destination_port = LoadBig16(transport, 2);
  }
}

void ReadIpv4(std::span<const std::uint8_t> ip, SampledPacket& packet) {
  if (ip.size() < kIpv4MinHeader || ip[0] >> 4 != 4) {
    return;
  }
  packet.protocol = ip[9];
  packet.source = AddressAt(ip, 12, false);
  packet.destination = AddressAt(ip, 16, false);
  // The low four bits count 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes.
  const std::size_t header_length = std::size_t{ip[0] & 0x0Fu} * 4;
  // The mask drops the three flag bits and keeps the fragment offset. A later fragment has payload
  // where the ports would be, so it gets addresses and protocol only.
  const bool first_fragment = (LoadBig16(ip, 6) & 0x1FFF) == 0;
  if (first_fragment && header_length >= kIpv4MinHeader && header_length <= ip.size()) {
    ReadPorts(ip.subspan(header_length), *packet.protocol, packet);
  }
}

// Extension headers are not followed: their ports stay unknown.
void ReadIpv6(std::span<const std::uint8_t> ip, SampledPacket& packet) {
  if (ip.size() < kIpv6Header || ip[0] >> 4 != 6) {
    return;
  }
  packet.protocol = ip[6];
  packet.source = AddressAt(ip, 8, true);
  packet.destination = AddressAt(ip, 24, true);
  ReadPorts(ip.subspan(kIpv6Header), *packet.protocol, packet);
}

void ReadEthernet(std::span<const std::uint8_t> frame, SampledPacket& packet) {
  if (frame.size() < kEthernetHeader) {
    return;
  }
  std::size_t type_at = 12;
  std::uint16_t type = LoadBig16(frame, type_at);
  // Each tag moves the type four bytes on: it is at 12 untagged, at 16 after one tag and at 20
  // after two. With a third tag the type is still a VLAN one, which neither branch below takes.
  for (std::size_t tags = 0; (type == kEtherVlan || type == kEtherQinQ) && tags < kMostVlanTags;
       ++tags) {
    type_at += 4;
    if (frame.size() < type_at + 2) {
      return;
    }
    type = LoadBig16(frame, type_at);
  }
  const auto payload = frame.subspan(type_at + 2);
  if (type == kEtherIpv4) {
    ReadIpv4(payload, packet);
  } else if (type == kEtherIpv6) {
    ReadIpv6(payload, packet);
  }
}

}  // namespace

void ReadSampledHeader(std::uint32_t header_protocol, std::span<const std::uint8_t> header,
                       SampledPacket& packet) {
  switch (header_protocol) {
    case kHeaderEthernet:
      ReadEthernet(header, packet);
      break;
    case kHeaderIpv4:
      ReadIpv4(header, packet);
      break;
    case kHeaderIpv6:
      ReadIpv6(header, packet);
      break;
    default:
      break;
  }
}

}  // namespace netflow
