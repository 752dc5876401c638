#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <span>

namespace doctor {

// The addresses, ports and payload of a UDP datagram in an IPv4 packet.
struct UdpPacket {
  in_addr source{};
  in_addr destination{};
  std::uint16_t source_port = 0;  // host byte order
  std::uint16_t destination_port = 0;
  std::span<const std::uint8_t> payload;  // what the packet holds of it; a view into the packet
};

// Reads an IPv4 packet as a packet socket of type SOCK_DGRAM hands it over (no link header),
// through capture's reader. Nothing for other protocols, for fragments after the first (they
// carry no UDP header), and for packets too short for their headers or for what their lengths
// say.
std::optional<UdpPacket> ParseUdpPacket(std::span<const std::uint8_t> packet);

}  // namespace doctor
