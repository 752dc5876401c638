#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Builds NetFlow version 5 export datagrams, for tests, benchmarks and the load sender. The
// program itself only reads this format.
namespace nf5 {

using IPv4 = std::array<std::uint8_t, 4>;  // in wire order: {10, 0, 0, 1} is 10.0.0.1

struct FlowRecord {
  IPv4 srcaddr{};
  IPv4 dstaddr{};
  IPv4 nexthop{};
  std::uint16_t input = 0;
  std::uint16_t output = 0;
  std::uint32_t dPkts = 0;
  std::uint32_t dOctets = 0;
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
  std::uint16_t srcport = 0;
  std::uint16_t dstport = 0;
  std::uint8_t tcp_flags = 0;
  std::uint8_t prot = 0;
  std::uint8_t tos = 0;
  std::uint16_t src_as = 0;
  std::uint16_t dst_as = 0;
  std::uint8_t src_mask = 0;
  std::uint8_t dst_mask = 0;
};

struct Header {
  std::uint16_t version = 5;
  std::optional<std::uint16_t> count = std::nullopt;  // unset: the number of records written
  std::uint32_t SysUptime = 0;
  std::uint32_t unix_secs = 0;
  std::uint32_t unix_nsecs = 0;
  std::uint32_t flow_sequence = 0;
  std::uint8_t engine_type = 0;
  std::uint8_t engine_id = 0;
  std::uint16_t sampling_interval = 0;
};

inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kRecordSize = 48;

// 24 + 48 * records.size() bytes, every field big-endian.
std::vector<std::uint8_t> EncodeDatagram(const Header& header, std::span<const FlowRecord> records);
// The same, replacing the contents of `out` (its capacity kept).
void EncodeDatagramInto(std::vector<std::uint8_t>& out, const Header& header,
                        std::span<const FlowRecord> records);

}  // namespace nf5
