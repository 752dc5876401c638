#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "capture/ip_udp/ip_udp_layout.h"
#include "netflow/model/exporter_address.h"

// Finds the UDP datagram in one IP packet. Pure: reads only the bytes it is given.
namespace capture {

struct IpUdp {
  enum class Kind {
    kUdp,        // a whole UDP datagram: the fields below are set
    kNotUdp,     // another protocol, or a network layer this reader does not know
    kFragment,   // a piece of a fragmented IP datagram, which alone holds no whole UDP datagram
    kTruncated,  // fewer bytes than the headers or the datagram need
  };
  Kind kind = Kind::kNotUdp;
  // The packet holds a UDP header: always with kUdp, and with kFragment for the first piece of a
  // fragmented datagram, whose sender and port can be counted without putting it back together.
  // The fields below are set only then.
  bool has_udp_header = false;
  netflow::IpAddress source;  // an IPv4-mapped IPv6 sender is its IPv4 address
  netflow::IpAddress destination;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  // Inside the packet's bytes: the datagram's payload, or what the first piece holds of it.
  std::span<const std::uint8_t> payload;
};

// Whether `bytes` holds `count` bytes from `at` on.
inline bool HasBytes(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  return at <= bytes.size() && bytes.size() - at >= count;
}

// A result of this kind, with nothing found.
inline IpUdp IpUdpOfKind(IpUdp::Kind kind) {
  IpUdp result;
  result.kind = kind;
  return result;
}

// The packet starts with the IP header; ether_type says which IP (anything else: kNotUdp).
IpUdp FindUdpInIpPacket(std::uint16_t ether_type, std::span<const std::uint8_t> packet);

}  // namespace capture
