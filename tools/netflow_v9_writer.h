#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/netflow_v5_writer.h"

// Builds NetFlow version 9 export packets (RFC 3954) that carry the same fields as a version 5
// record, for tests, benchmarks and `ambrel send`.
namespace nf9 {

inline constexpr std::uint16_t kTemplateId = 256;
inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kRecordSize = 45;  // one data record of the template
inline constexpr std::size_t kTemplateFlowSetSize = 4 + 4 + 18 * 4;  // one template, 18 fields

struct Header {
  std::uint32_t SysUptime = 0;
  std::uint32_t unix_secs = 0;
  std::uint32_t sequence = 0;  // export packets sent before this one
  std::uint32_t source_id = 0;
};

// The header, the template flowset when `with_template`, then one data flowset with the records
// (padded to four bytes). The header's count is the number of template and data records.
std::vector<std::uint8_t> EncodeV9Packet(const Header& header, bool with_template,
                                         std::span<const nf5::FlowRecord> records);
// The same, replacing the contents of `out` (its capacity kept).
void EncodeV9PacketInto(std::vector<std::uint8_t>& out, const Header& header, bool with_template,
                        std::span<const nf5::FlowRecord> records);

}  // namespace nf9
