#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace doctor {

// One socket row of /proc/net/udp or /proc/net/udp6.
struct UdpSocketRow {
  bool ipv6 = false;
  // The IPv4 address the socket is bound to; for udp6 rows only a v4-mapped address has one.
  std::optional<in_addr> ipv4;
  bool any_address = false;  // 0.0.0.0 or ::
  std::uint16_t port = 0;
  std::uint32_t uid = 0;
  std::uint64_t inode = 0;
  std::uint64_t drops = 0;  // datagrams the kernel dropped for this socket since it was made
};

// The socket rows of a /proc/net/udp (ipv6 false) or /proc/net/udp6 (ipv6 true) text. The header
// line and lines that do not have the expected columns are passed over.
std::vector<UdpSocketRow> ParseProcNetUdp(std::string_view text, bool ipv6);

// True when a datagram for ipv4:port could go to this socket, or when binding ipv4:port would
// collide with it: same port, and either side listens on every address or both name the same one.
// An IPv6 socket on :: may be dual-stack, which /proc does not say: taken as covering IPv4.
bool Overlaps(const UdpSocketRow& row, const in_addr& ipv4, std::uint16_t port);

}  // namespace doctor
