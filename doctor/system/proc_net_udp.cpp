/*
 * Turns the text of the kernel's UDP socket tables into rows, and tells whether a row stands in
 * the way of an IPv4 address and port. Each line is cut into columns, and its local column passes
 * through endpoint, address and word parsing in turn. A failure at one of these steps drops the
 * whole line, so a row that comes out has its port, uid, inode and drops all read from the text.
 */
#include "doctor/system/proc_net_udp.h"

#include <cstring>

#include "doctor/system/proc_text.h"

namespace doctor {
namespace {

constexpr std::size_t kIpv4HexDigits = 8;
constexpr std::size_t kIpv6HexDigits = 32;

// The kernel prints each 32-bit word of the address as the host reads it from memory, so the
// parsed number, stored back as a host word, gives the address bytes in their order on the wire.
std::optional<in6_addr> ParseAddressWords(std::string_view hex) {
  in6_addr address{};
  // An IPv6 address takes four rounds, at digits 0, 8, 16 and 24, and fills bytes 0 to 15. An IPv4
  // address takes one round and leaves the last twelve bytes zero.
  for (std::size_t word = 0; word * kIpv4HexDigits < hex.size(); ++word) {
    const auto value =
        ParseNumber<std::uint32_t>(hex.substr(word * kIpv4HexDigits, kIpv4HexDigits), 16);
    if (!value) {
      return std::nullopt;
    }
    // On a little-endian host "0100007F" parses to 0x0100007F, which lies in memory as 7F 00 00
    // 01: 127.0.0.1.
    std::memcpy(&address.s6_addr[word * 4], &*value, sizeof *value);
  }
  return address;
}

bool ReadAddress(std::string_view hex, bool ipv6, UdpSocketRow& row) {
  // The exact length also bounds the loop in ParseAddressWords to four words, so that its copies
  // stay within the 16 address bytes.
  if (hex.size() != (ipv6 ? kIpv6HexDigits : kIpv4HexDigits)) {
    return false;
  }
  const std::optional<in6_addr> address = ParseAddressWords(hex);
  if (!address) {
    return false;
  }
  if (!ipv6) {
    in_addr ipv4{};
    std::memcpy(&ipv4, address->s6_addr, sizeof ipv4);
    row.ipv4 = ipv4;
    row.any_address = ipv4.s_addr == INADDR_ANY;
    return true;
  }
  row.any_address = IN6_IS_ADDR_UNSPECIFIED(&*address);
  if (IN6_IS_ADDR_V4MAPPED(&*address)) {
    in_addr ipv4{};
    std::memcpy(&ipv4, &address->s6_addr[12], sizeof ipv4);
    row.ipv4 = ipv4;
  }
  return true;
}

// "0100007F:0801" into address and port.
bool ReadEndpoint(std::string_view endpoint, bool ipv6, UdpSocketRow& row) {
  const std::size_t colon = endpoint.find(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  // Unlike the address, the port is printed as a plain number: "0801" is 2049, already in host
  // order.
  const auto port = ParseNumber<std::uint16_t>(endpoint.substr(colon + 1), 16);
  if (!port || !ReadAddress(endpoint.substr(0, colon), ipv6, row)) {
    return false;
  }
  row.port = *port;
  return true;
}

// Columns: sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops.
constexpr std::size_t kLocalColumn = 1;
constexpr std::size_t kUidColumn = 7;
constexpr std::size_t kInodeColumn = 9;
constexpr std::size_t kDropsColumn = 12;

std::optional<UdpSocketRow> ParseRow(std::string_view line, bool ipv6) {
  const std::vector<std::string_view> columns = Columns(line);
  // Column 12 is the last one read below, so a line needs at least 13 words.
  if (columns.size() <= kDropsColumn) {
    return std::nullopt;
  }
  UdpSocketRow row;
  row.ipv6 = ipv6;
  const auto uid = ParseNumber<std::uint32_t>(columns[kUidColumn], 10);
  const auto inode = ParseNumber<std::uint64_t>(columns[kInodeColumn], 10);
  const auto drops = ParseNumber<std::uint64_t>(columns[kDropsColumn], 10);
  // The header line has enough words to get this far, but its "local_address" has no colon, so it
  // ends here.
  if (!ReadEndpoint(columns[kLocalColumn], ipv6, row) || !uid || !inode || !drops) {
    return std::nullopt;
  }
  row.uid = *uid;
  row.inode = *inode;
  row.drops = *drops;
  return row;
}

}  // namespace

std::vector<UdpSocketRow> ParseProcNetUdp(std::string_view text, bool ipv6) {
  std::vector<UdpSocketRow> rows;
  for (const std::string_view line : Lines(text)) {
    if (std::optional<UdpSocketRow> row = ParseRow(line, ipv6)) {
      rows.push_back(*row);
    }
  }
  return rows;
}

// The port is compared in host order, the address in network order as in_addr holds it.
bool Overlaps(const UdpSocketRow& row, const in_addr& ipv4, std::uint16_t port) {
  if (row.port != port) {
    return false;
  }
  if (row.any_address || ipv4.s_addr == INADDR_ANY) {
    return true;
  }
  // A udp6 row bound to a plain IPv6 address has no ipv4 and so never matches here.
  return row.ipv4 && row.ipv4->s_addr == ipv4.s_addr;
}

}  // namespace doctor
