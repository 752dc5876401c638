#include "cli/ipv4_udp_packet.h"

#include <netinet/in.h>

#include <algorithm>

namespace cli {
namespace {

constexpr std::size_t kIpHeaderBytes = 20;
constexpr std::size_t kUdpHeaderBytes = 8;
constexpr std::size_t kMostPacketBytes = 65535;
constexpr std::uint8_t kTimeToLive = 64;

void Put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

std::uint32_t ChecksumSum(std::span<const std::uint8_t> bytes, std::uint32_t sum) {
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    sum = (sum & 0xFFFF) + (sum >> 16);  // folded as it goes: no overflow at any length
  }
  if (i < bytes.size()) {
    sum += static_cast<std::uint32_t>(bytes[i] << 8);
  }
  return sum;
}

std::uint16_t ChecksumOf(std::uint32_t sum) {
  while (sum >> 16 != 0) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

bool BuildIpv4UdpHeaders(const Ipv4UdpEnd& source, const Ipv4UdpEnd& destination,
                         std::size_t payload_size, std::uint32_t payload_sum,
                         Ipv4UdpHeaders& headers) {
  const std::size_t total = kIpHeaderBytes + kUdpHeaderBytes + payload_size;
  if (total > kMostPacketBytes) {
    return false;
  }
  headers.fill(0);
  std::uint8_t* ip = headers.data();
  ip[0] = 0x45;  // version 4, five 32-bit words
  Put16(ip + 2, static_cast<std::uint16_t>(total));
  ip[8] = kTimeToLive;
  ip[9] = IPPROTO_UDP;
  std::ranges::copy(source.address, ip + 12);
  std::ranges::copy(destination.address, ip + 16);
  // Identification 0: the kernel picks one.
  Put16(ip + 10, ChecksumOf(ChecksumSum({ip, kIpHeaderBytes})));

  std::uint8_t* udp = ip + kIpHeaderBytes;
  const auto udp_length = static_cast<std::uint16_t>(kUdpHeaderBytes + payload_size);
  Put16(udp, source.port);
  Put16(udp + 2, destination.port);
  Put16(udp + 4, udp_length);
  // Pseudo-header (source, destination, protocol, UDP length), the UDP header, then the payload,
  // which starts at an even offset, so its sum adds on as it is.
  std::uint32_t sum = ChecksumSum({ip + 12, 8});
  sum += IPPROTO_UDP;
  sum += udp_length;
  sum = ChecksumSum({udp, kUdpHeaderBytes}, sum);
  sum = (sum & 0xFFFF) + (sum >> 16) + (payload_sum & 0xFFFF) + (payload_sum >> 16);
  const std::uint16_t checksum = ChecksumOf(sum);
  Put16(udp + 6, checksum == 0 ? 0xFFFF : checksum);  // 0 would mean "no checksum"
  return true;
}

}  // namespace cli
