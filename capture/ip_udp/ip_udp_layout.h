#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the IP and UDP headers that both the reader and the writers of packets use.
namespace capture {

inline constexpr std::uint16_t kEtherTypeIpv4 = 0x0800;
inline constexpr std::uint16_t kEtherTypeIpv6 = 0x86DD;
inline constexpr std::uint8_t kProtocolUdp = 17;
inline constexpr std::size_t kIpv4HeaderBytes = 20;  // without options
inline constexpr std::size_t kIpv6HeaderBytes = 40;  // the fixed header
inline constexpr std::size_t kUdpHeaderBytes = 8;

}  // namespace capture
