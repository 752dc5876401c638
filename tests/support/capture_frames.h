#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds captured frames byte by byte and writes them as pcap or pcapng files, so tests can read
// captures made exactly as needed: tagged, cooked, IPv6 with extension headers, fragments, cut
// short.
namespace test_support {

using Bytes = std::vector<std::uint8_t>;

struct Ipv4Fragment {
  std::uint16_t offset_units = 0;  // in 8-byte units
  bool more = false;
};

Bytes Udp(std::uint16_t source_port, std::uint16_t destination_port, const Bytes& payload);
// options: whole 32-bit words of IP options after the fixed header.
Bytes Ipv4(const std::string& source, const std::string& destination, std::uint8_t protocol,
           const Bytes& payload, Ipv4Fragment fragment = {}, const Bytes& options = {});
// next_header is the protocol after the extension headers, each given as {type, body} where the
// body already holds its own next-header byte slot (filled in here) and length byte.
struct Ipv6Extension {
  std::uint8_t type = 0;
  Bytes body;  // whole header, at least 8 bytes; the first byte is overwritten with the next type
};
Bytes Ipv6(const std::string& source, const std::string& destination, std::uint8_t protocol,
           const Bytes& payload, const std::vector<Ipv6Extension>& extensions = {});

Bytes Ethernet(std::uint16_t ether_type, const Bytes& packet,
               const std::vector<std::uint16_t>& vlan_tags = {});
Bytes LinuxSll(std::uint16_t protocol, const Bytes& packet);
Bytes LinuxSll2(std::uint16_t protocol, const Bytes& packet);
Bytes BsdNull(std::uint32_t family, const Bytes& packet);  // host byte order, as on the capturer

struct Frame {
  Bytes bytes;                    // what was captured
  std::int64_t time_ns = 0;       // UTC
  std::uint32_t wire_length = 0;  // 0: bytes.size()
};

void WritePcap(const std::string& path, int link_type, const std::vector<Frame>& frames);
void WritePcapng(const std::string& path, int link_type, const std::vector<Frame>& frames);

}  // namespace test_support
