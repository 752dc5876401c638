#pragma once

#include <cstdint>
#include <span>

#include "capture/ip_udp/ip_udp.h"

// Finds the UDP datagram in one captured frame. Pure: reads only the captured bytes it is given.
namespace capture {

// Link types as libpcap's pcap_datalink() gives them: Ethernet (with 802.1Q/802.1ad tags), Linux
// cooked (SLL and SLL2), raw IP, BSD loopback (null and loop).
bool IsReadableLinkType(int link_type);

IpUdp FindUdpDatagram(int link_type, std::span<const std::uint8_t> frame);

}  // namespace capture
