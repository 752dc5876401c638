#include "doctor/watch/udp_packet.h"

#include <cstring>

#include "capture/ip_udp/ip_udp.h"
#include "netflow/wire/byte_order.h"
#include "netflow/wire/wire_load.h"

namespace doctor {
namespace {

in_addr Ipv4Of(const netflow::IpAddress& address) {
  in_addr ipv4{};
  std::memcpy(&ipv4.s_addr, address.bytes.data(), sizeof ipv4.s_addr);  // stays in wire order
  return ipv4;
}

}  // namespace

std::optional<UdpPacket> ParseUdpPacket(std::span<const std::uint8_t> packet) {
  // A first fragment counts too: its header names the sender and the port.
  const capture::IpUdp udp = capture::FindUdpInIpPacket(capture::kEtherTypeIpv4, packet);
  if (!udp.has_udp_header) {
    return std::nullopt;
  }
  return UdpPacket{.source = Ipv4Of(udp.source),
                   .destination = Ipv4Of(udp.destination),
                   .source_port = udp.source_port,
                   .destination_port = udp.destination_port,
                   .payload = udp.payload};
}

}  // namespace doctor
