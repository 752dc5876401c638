#pragma once

#include <cstdint>

namespace netflow {

// How long before the handling time a flow started and ended, in the exporter's milliseconds.
// Either may be negative, which places that moment after the handling time.
struct FlowOffsets {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  friend constexpr bool operator==(FlowOffsets, FlowOffsets) = default;
};

// Places a flow against the moment of export from the header's SysUptime and the record's First
// and Last, allowing for the 32-bit uptime counter having wrapped between them.
FlowOffsets ComputeFlowOffsets(std::uint32_t sys_uptime, std::uint32_t first, std::uint32_t last);

}  // namespace netflow
