#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/netflow_v5_writer.h"

namespace nf5 {

inline constexpr std::uint64_t kDefaultFlowSeed = 1;
inline constexpr std::uint32_t kDefaultSpreadMs = 60'000;

// Made-up NetFlow v5 traffic that looks like a network's: addresses from many hosts, ports,
// protocols and sizes mixed as on a real link (most flows small, a few large), flow starts spread
// over the last `spread_ms` before the exporter's SysUptime, a running flow_sequence. The same
// seed and sequence of calls give the same records on every machine.
class FlowLoad {
 public:
  explicit FlowLoad(int records_per_datagram, std::uint64_t seed = kDefaultFlowSeed,
                    std::uint32_t spread_ms = kDefaultSpreadMs);

  // The next datagram, stamped with the exporter's uptime and wall clock of now.
  std::vector<std::uint8_t> Next(std::uint32_t sys_uptime_ms,
                                 std::chrono::system_clock::time_point now);
  // The same, written into `out` (its capacity kept, so a reused buffer allocates nothing).
  void NextInto(std::vector<std::uint8_t>& out, std::uint32_t sys_uptime_ms,
                std::chrono::system_clock::time_point now);
  // The next datagram's records alone, for other export formats; the sequence moves past them.
  std::span<const FlowRecord> NextRecords(std::uint32_t sys_uptime_ms);

 private:
  FlowRecord MakeRecord(std::uint32_t sys_uptime_ms);
  std::uint64_t Random();
  std::uint32_t Bits(int count);             // the next 16 or 32 random bits
  std::uint32_t Below(std::uint64_t bound);  // 0 .. bound - 1, bound at most 2^32; 0 when 0

  std::vector<FlowRecord> records_;
  std::uint32_t flow_sequence_ = 0;  // flows sent before the next datagram
  std::uint64_t random_state_;
  std::uint64_t random_pool_ = 0;  // bits of the last Random() not yet used
  int pool_bits_ = 0;
  std::uint32_t spread_ms_;
};

}  // namespace nf5
