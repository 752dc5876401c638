#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/netflow_v5_writer.h"

namespace nf5 {

// Made-up NetFlow v5 traffic that reads well in both views: varied addresses, ports, protocols
// and sizes, First and Last a little before the exporter's SysUptime, a running flow_sequence.
// The same sequence of calls gives the same records.
class FlowLoad {
 public:
  explicit FlowLoad(int records_per_datagram);

  // The next datagram, stamped with the exporter's uptime and wall clock of now.
  std::vector<std::uint8_t> Next(std::uint32_t sys_uptime_ms,
                                 std::chrono::system_clock::time_point now);
  // The next datagram's records alone, for other export formats; the sequence moves past them.
  std::span<const FlowRecord> NextRecords(std::uint32_t sys_uptime_ms);

 private:
  static FlowRecord MakeRecord(std::uint32_t flow, std::uint32_t sys_uptime_ms);

  std::vector<FlowRecord> records_;
  std::uint32_t flow_sequence_ = 0;  // flows sent before the next datagram
};

}  // namespace nf5
