#pragma once

#include <cstdint>
#include <span>
#include <string>

// Finds the UDP datagram in one captured frame. Pure: reads only the captured bytes it is given.
namespace cli {

struct FrameUdp {
  enum class Kind {
    kUdp,        // a whole UDP datagram: the fields below are set
    kNotUdp,     // another protocol, or a link or network layer this reader does not know
    kFragment,   // a piece of a fragmented IP datagram, which alone holds no whole UDP datagram
    kTruncated,  // the capture kept fewer bytes than the headers or the datagram need
  };
  Kind kind = Kind::kNotUdp;
  std::string source;  // the sender's IPv4 or IPv6 address as text
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  std::span<const std::uint8_t> payload;  // inside the frame's bytes
};

// Link types as libpcap's pcap_datalink() gives them: Ethernet (with 802.1Q/802.1ad tags), Linux
// cooked (SLL and SLL2), raw IP, BSD loopback (null and loop).
bool IsReadableLinkType(int link_type);

FrameUdp FindUdpDatagram(int link_type, std::span<const std::uint8_t> frame);

}  // namespace cli
