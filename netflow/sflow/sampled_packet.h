#pragma once

#include <cstdint>
#include <span>

#include "netflow/sflow/sflow_datagram.h"

namespace netflow {

// The addresses, protocol and ports in the first bytes of a sampled packet, of header protocol
// Ethernet (1, with up to two VLAN tags), IPv4 (11) or IPv6 (12). What the bytes do not reach
// stays unset; other header protocols give nothing.
void ReadSampledHeader(std::uint32_t header_protocol, std::span<const std::uint8_t> header,
                       SampledPacket& packet);

}  // namespace netflow
