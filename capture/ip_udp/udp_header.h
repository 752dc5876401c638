#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "capture/ip_udp/ip_udp_layout.h"

namespace capture {

// The Internet checksum (RFC 1071) of the bytes, continued from a partial sum.
std::uint32_t ChecksumSum(std::span<const std::uint8_t> bytes, std::uint32_t sum = 0);
std::uint16_t ChecksumOf(std::uint32_t sum);

void PutBigEndian16(std::uint8_t* at, std::uint16_t value);

// Writes the UDP header at `udp` for a payload of payload_size bytes (at most 65,527), its
// checksum over the pseudo-header of either IP version: `addresses` are the packet's source and
// destination as the IP header carries them, payload_sum is ChecksumSum of the payload.
void PutUdpHeader(std::uint8_t* udp, std::uint16_t source_port, std::uint16_t destination_port,
                  std::size_t payload_size, std::span<const std::uint8_t> addresses,
                  std::uint32_t payload_sum);

}  // namespace capture
