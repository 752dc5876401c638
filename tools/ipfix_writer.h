#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/netflow_v5_writer.h"

// Builds IPFIX messages (RFC 7011) that carry the fields of a NetFlow version 5 record, for
// tests, benchmarks and `ambrel send`.
namespace ipfix {

inline constexpr std::uint16_t kTemplateId = 256;
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kRecordSize = 70;                   // one data record of the template
inline constexpr std::size_t kTemplateSetSize = 4 + 4 + 18 * 4;  // one template, 18 fields

struct Header {
  std::uint32_t export_time = 0;  // seconds since 1970
  std::uint32_t sequence = 0;     // data records sent before this message, modulo 2^32
  std::uint32_t observation_domain = 0;
};

// The header, the template set when `with_template`, then one data set with the records. The
// records' First and Last (milliseconds of uptime) become absolute flowStart/EndMilliseconds
// from boot_time_ms, the exporter's start in milliseconds since 1970.
std::vector<std::uint8_t> EncodeIpfixMessage(const Header& header, bool with_template,
                                             std::span<const nf5::FlowRecord> records,
                                             std::uint64_t boot_time_ms);
// The same, replacing the contents of `out` (its capacity kept).
void EncodeIpfixMessageInto(std::vector<std::uint8_t>& out, const Header& header,
                            bool with_template, std::span<const nf5::FlowRecord> records,
                            std::uint64_t boot_time_ms);

}  // namespace ipfix
