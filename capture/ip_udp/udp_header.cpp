#include "capture/ip_udp/udp_header.h"

namespace capture {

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

void PutBigEndian16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

void PutUdpHeader(std::uint8_t* udp, std::uint16_t source_port, std::uint16_t destination_port,
                  std::size_t payload_size, std::span<const std::uint8_t> addresses,
                  std::uint32_t payload_sum) {
  const auto udp_length = static_cast<std::uint16_t>(kUdpHeaderBytes + payload_size);
  PutBigEndian16(udp, source_port);
  PutBigEndian16(udp + 2, destination_port);
  PutBigEndian16(udp + 4, udp_length);
  PutBigEndian16(udp + 6, 0);
  // Either pseudo-header sums to the addresses, the protocol and the UDP length (RFC 768,
  // RFC 8200 8.1). The payload follows the header at an even offset, so its sum adds on as it is.
  std::uint32_t sum = ChecksumSum(addresses);
  sum += kProtocolUdp;
  sum += udp_length;
  sum = ChecksumSum({udp, kUdpHeaderBytes}, sum);
  sum = (sum & 0xFFFF) + (sum >> 16) + (payload_sum & 0xFFFF) + (payload_sum >> 16);
  const std::uint16_t checksum = ChecksumOf(sum);
  PutBigEndian16(udp + 6, checksum == 0 ? 0xFFFF : checksum);  // 0 would mean "no checksum"
}

}  // namespace capture
