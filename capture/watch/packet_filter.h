#pragma once

#include <linux/filter.h>
#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The programs the packet sockets run in the kernel, so that only the packets wanted are copied.
namespace capture {

// The libpcap filter expression for the packets of one IP version (`ether_type`) that a watch
// keeps: UDP, to `destination` (IPv4 only) when given, to `port` when given. A later IPv4
// fragment carries no port and is kept for the reassembly, which drops what is not the port's.
// Over IPv6 the port is read right after the fixed header, as libpcap does: other extension
// headers are rare in exports.
std::string PacketFilterExpression(std::uint16_t ether_type, std::optional<std::uint16_t> port,
                                   std::optional<in_addr> destination);

// The expression compiled by libpcap for a packet socket of `ether_type` and type SOCK_DGRAM,
// whose packets start at the IP header; needs no capture handle, and any thread may call it
// (libpcap compiles reentrantly since 1.8). Throws std::runtime_error with libpcap's message when
// it does not compile.
std::vector<sock_filter> CompilePacketFilter(std::uint16_t ether_type,
                                             const std::string& expression);

// The whole program of such a socket: first, written by hand, a test that refuses a packet for
// another host (seen on a promiscuous interface or on a VLAN without its device), which libpcap's
// language cannot say, or one this host sends; then the compiled expression.
std::vector<sock_filter> PacketSocketFilter(std::uint16_t ether_type,
                                            std::optional<std::uint16_t> port,
                                            std::optional<in_addr> destination);

}  // namespace capture
