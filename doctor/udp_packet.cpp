/*
 * Picks addresses, ports and payload out of a raw IPv4 packet that carries UDP. The lengths the
 * headers give are checked against the bytes at hand, or cut to them, before they are used.
 */
#include "doctor/udp_packet.h"

#include <algorithm>
#include <cstddef>

#include "netflow/wire/byte_order.h"
#include "netflow/wire/wire_load.h"

namespace doctor {
namespace {

constexpr std::size_t kIpv4HeaderBytes = 20;
constexpr std::size_t kUdpHeaderBytes = 8;
constexpr std::uint16_t kFragmentOffsetMask = 0x1fff;

in_addr LoadAddress(std::span<const std::uint8_t> bytes, std::size_t offset) {
  in_addr address{};
  address.s_addr = netflow::LoadWire<std::uint32_t>(bytes, offset);  // stays in wire order
  return address;
}

}  // namespace

std::optional<UdpPacket> ParseUdpPacket(std::span<const std::uint8_t> packet) {
  if (packet.size() < kIpv4HeaderBytes || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) {
    return std::nullopt;
  }
  // The low four bits count 32-bit words: 5 means 20 bytes, 6 means 24 with options.
  const std::size_t header_bytes = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  // Bytes past the stated length, such as link padding, are left out.
  const std::size_t total_bytes =
      std::min<std::size_t>(netflow::LoadBig16(packet, 2), packet.size());
  // Only the first fragment holds the UDP header. The mask drops the flag bits, so a first
  // fragment with more to follow still passes.
  if ((netflow::LoadBig16(packet, 6) & kFragmentOffsetMask) != 0 ||
      header_bytes < kIpv4HeaderBytes || total_bytes < header_bytes + kUdpHeaderBytes) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> datagram =
      packet.subspan(header_bytes, total_bytes - header_bytes);
  // The check above keeps the datagram at 8 bytes or more, as clamp needs its bounds in order. A
  // UDP length of 0 becomes 8, an empty payload.
  const std::size_t udp_bytes =
      std::clamp<std::size_t>(netflow::LoadBig16(datagram, 4), kUdpHeaderBytes, datagram.size());
  return UdpPacket{.source = LoadAddress(packet, 12),
                   .destination = LoadAddress(packet, 16),
                   .source_port = netflow::LoadBig16(datagram, 0),
                   .destination_port = netflow::LoadBig16(datagram, 2),
                   .payload = datagram.subspan(kUdpHeaderBytes, udp_bytes - kUdpHeaderBytes)};
}

}  // namespace doctor
