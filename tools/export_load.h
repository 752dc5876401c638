#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "tools/flow_load.h"

namespace nf5 {

// v9 and IPFIX exporters send their template first and again every so many datagrams, so a
// collector that starts late learns it soon.
inline constexpr std::uint64_t kTemplateEveryDatagrams = 20;

// FlowLoad's records as NetFlow v5, v9 or IPFIX datagrams, with each version's sequence numbers:
// flows before the datagram for v5, export packets before it for v9, data records before it for
// IPFIX.
class ExportLoad {
 public:
  // version 5, 9 or 10 (IPFIX); throws std::invalid_argument otherwise. The seed and spread
  // are FlowLoad's.
  ExportLoad(int version, int records_per_datagram, std::uint64_t seed = kDefaultFlowSeed,
             std::uint32_t spread_ms = kDefaultSpreadMs);

  std::vector<std::uint8_t> Next(std::uint32_t sys_uptime_ms,
                                 std::chrono::system_clock::time_point now);
  // The same, written into `out` (its capacity kept, so a reused buffer allocates nothing).
  void NextInto(std::vector<std::uint8_t>& out, std::uint32_t sys_uptime_ms,
                std::chrono::system_clock::time_point now);

 private:
  int version_;
  FlowLoad flows_;
  std::uint64_t datagrams_ = 0;       // sent before the next one
  std::uint32_t ipfix_sequence_ = 0;  // data records sent before the next message
};

}  // namespace nf5
