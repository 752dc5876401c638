/*
 * Builds exporter addresses, writes them as text and hashes them for use as keys. Comparison and
 * hash cover all 16 bytes, so the factories leave the unused bytes of an IPv4 address zero. IPv4
 * text takes a short path of its own, while IPv6 goes through inet_ntop.
 */
#include "netflow/model/exporter_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "text/decimal_text.h"
#include "text/ip_to_str.h"

namespace netflow {

IpAddress IpAddress::V4(std::array<std::uint8_t, 4> octets) {
  IpAddress address;
  std::copy(octets.begin(), octets.end(), address.bytes.begin());
  return address;
}

IpAddress IpAddress::V6(const std::array<std::uint8_t, 16>& octets) {
  return IpAddress{.is_ipv6 = true, .bytes = octets};
}

IpAddress IpAddress::Sender(const std::array<std::uint8_t, 16>& octets) {
  constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::equal(kMapped.begin(), kMapped.end(), octets.begin())) {
    return V4({octets[12], octets[13], octets[14], octets[15]});
  }
  return V6(octets);
}

void AppendAddressText(std::string& out, const IpAddress& address) {
  if (!address.is_ipv6) {  // most addresses, and inet_ntop writes them through sprintf
    AppendIPv4Text(out, std::span(address.bytes).first<4>());
    return;
  }
  char text[INET6_ADDRSTRLEN];
  const char* written =
      inet_ntop(address.is_ipv6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
  out += written != nullptr ? written : "?";  // inet_ntop fails only on a short buffer
}

std::string AddressText(const IpAddress& address) {
  std::string text;
  AppendAddressText(text, address);
  return text;
}

// Does not check the space: inet_ntop is told it has INET6_ADDRSTRLEN bytes whatever the buffer
// holds, so the caller must provide kEndpointTextMaxSize.
char* PutEndpointText(char* out, const IpAddress& address, std::uint16_t port) {
  if (!address.is_ipv6) {
    std::uint32_t word = 0;  // first octet lowest, as PutIPToStr reads it on a little-endian host
    std::memcpy(&word, address.bytes.data(), sizeof word);
    out = PutIPToStr(out, word);
  } else {
    *out++ = '[';
    if (inet_ntop(AF_INET6, address.bytes.data(), out, INET6_ADDRSTRLEN) != nullptr) {
      // Stops on the terminating null, which the closing bracket then overwrites.
      out += std::strlen(out);
    } else {
      *out++ = '?';  // inet_ntop fails only on a short buffer
    }
    *out++ = ']';
  }
  *out++ = ':';
  return PutDecimal(out, port);
}

void AppendEndpointText(std::string& out, const IpAddress& address, std::uint16_t port) {
  // Brackets keep the colon before the port apart from those within the address.
  if (address.is_ipv6) {
    out += '[';
    AppendAddressText(out, address);
    out += ']';
  } else {
    AppendAddressText(out, address);
  }
  out += ':';
  AppendDecimal(out, port);
}

std::string EndpointText(const ExporterAddress& endpoint) {
  std::string text;
  AppendEndpointText(text, endpoint.address, endpoint.port);
  return text;
}

std::size_t ExporterAddressHash::operator()(const ExporterAddress& exporter) const noexcept {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, exporter.address.bytes.data(), 8);
  std::memcpy(&high, exporter.address.bytes.data() + 8, 8);
  std::uint64_t h = low * 0x9E3779B97F4A7C15ull ^ (high + 0x632BE59BD9B4E019ull);
  // The port moves up one bit to leave the lowest for the family: port 2055 gives 4110 for IPv4
  // and 4111 for IPv6.
  h ^= (std::uint64_t{exporter.port} << 1 | (exporter.address.is_ipv6 ? 1u : 0u)) * 0xC2B2AE3Dull;
  // Folds high bits into the low ones, which a table with a power-of-two size picks its bucket by.
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace netflow
