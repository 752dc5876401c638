#include "tools/flow_load.h"

#include <algorithm>
#include <array>

namespace nf5 {
namespace {

struct Service {
  std::uint16_t port;
  std::uint8_t protocol;
};
// Weighted by repetition: web traffic leads, as on most links.
constexpr std::array<Service, 16> kServices = {{{443, 6},
                                                {443, 6},
                                                {443, 6},
                                                {443, 6},
                                                {80, 6},
                                                {80, 6},
                                                {53, 17},
                                                {53, 17},
                                                {443, 17},  // QUIC
                                                {22, 6},
                                                {123, 17},
                                                {25, 6},
                                                {993, 6},
                                                {3389, 6},
                                                {5060, 17},
                                                {8080, 6}}};
constexpr std::uint8_t kIcmp = 1;
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kGre = 47;
constexpr std::uint8_t kEsp = 50;
constexpr std::array<std::uint8_t, 5> kTcpFlags = {0x1b, 0x1b, 0x1a, 0x02, 0x14};
constexpr std::array<std::uint8_t, 4> kTos = {0, 0, 0x10, 0xb8};
constexpr std::array<std::uint8_t, 4> kIcmpTypes = {8, 0, 3, 11};

constexpr std::uint8_t Byte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value);
}

IPv4 Address(std::uint8_t a, std::uint8_t b, std::uint32_t low16) {
  return {a, b, Byte(low16 >> 8), Byte(low16)};
}

}  // namespace

FlowLoad::FlowLoad(int records_per_datagram, std::uint64_t seed, std::uint32_t spread_ms)
    : records_(static_cast<std::size_t>(records_per_datagram)),
      random_state_(seed),
      spread_ms_(spread_ms) {}

// splitmix64: fixed arithmetic, so a seed gives the same flows with any compiler or library.
inline std::uint64_t FlowLoad::Random() {
  random_state_ += 0x9e3779b97f4a7c15u;
  std::uint64_t z = random_state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// Each Random() serves several fields: generating a record costs a few of them, not one a field.
inline std::uint32_t FlowLoad::Bits(int count) {
  if (pool_bits_ < count) {
    random_pool_ = Random();
    pool_bits_ = 64;
  }
  const auto bits = static_cast<std::uint32_t>(random_pool_ & ((std::uint64_t{1} << count) - 1));
  random_pool_ >>= count;
  pool_bits_ -= count;
  return bits;
}

inline std::uint32_t FlowLoad::Below(std::uint64_t bound) {
  if (bound <= 65'536) {
    return static_cast<std::uint32_t>((Bits(16) * bound) >> 16);
  }
  return static_cast<std::uint32_t>((std::uint64_t{Bits(32)} * bound) >> 32);
}

std::span<const FlowRecord> FlowLoad::NextRecords(std::uint32_t sys_uptime_ms) {
  for (FlowRecord& record : records_) {
    record = MakeRecord(sys_uptime_ms);
  }
  flow_sequence_ += static_cast<std::uint32_t>(records_.size());
  return records_;
}

std::vector<std::uint8_t> FlowLoad::Next(std::uint32_t sys_uptime_ms,
                                         std::chrono::system_clock::time_point now) {
  std::vector<std::uint8_t> out;
  NextInto(out, sys_uptime_ms, now);
  return out;
}

void FlowLoad::NextInto(std::vector<std::uint8_t>& out, std::uint32_t sys_uptime_ms,
                        std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  Header header;
  header.SysUptime = sys_uptime_ms;
  header.unix_secs = static_cast<std::uint32_t>(seconds.count());
  header.unix_nsecs = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  header.flow_sequence = flow_sequence_;
  EncodeDatagramInto(out, header, NextRecords(sys_uptime_ms));
}

// First lies within the spread before sys_uptime_ms (never before the exporter's boot), Last
// between First and sys_uptime_ms.
FlowRecord FlowLoad::MakeRecord(std::uint32_t sys_uptime_ms) {
  FlowRecord record;
  const std::uint32_t kind = Below(100);
  if (kind < 94) {
    const Service service = kServices[Below(kServices.size())];
    record.prot = service.protocol;
    record.dstport = service.port;
    record.srcport = static_cast<std::uint16_t>(1024 + Below(64'512));
  } else if (kind < 98) {
    record.prot = kIcmp;
    record.dstport =
        static_cast<std::uint16_t>(kIcmpTypes[Below(kIcmpTypes.size())] << 8);  // type, code 0
  } else {
    record.prot = kind == 98 ? kGre : kEsp;
  }
  record.srcaddr = Address(10, Byte(Below(256)), Below(65'536));
  record.dstaddr = Below(4) == 0 ? Address(203, 0, 113 << 8 | Below(256))
                                 : Address(198, Byte(18 + Below(2)), Below(65'536));
  record.nexthop = {10, 255, 0, Byte(1 + Below(4))};
  record.input = static_cast<std::uint16_t>(1 + Below(8));
  record.output = static_cast<std::uint16_t>(1 + Below(8));
  // Most flows a few packets, some hundreds, a few hundreds of thousands.
  const std::uint32_t size_class = Below(100);
  record.dPkts = size_class < 70   ? 1 + Below(10)
                 : size_class < 95 ? 10 + Below(990)
                                   : 1000 + Below(200'000);
  record.dOctets = record.dPkts * (40 + Below(1461));
  record.tcp_flags = record.prot == kTcp ? kTcpFlags[Below(kTcpFlags.size())] : 0;
  record.tos = kTos[Below(kTos.size())];
  record.src_as = static_cast<std::uint16_t>(64'512 + Below(1000));
  record.dst_as = static_cast<std::uint16_t>(64'512 + Below(1000));
  record.src_mask = static_cast<std::uint8_t>(16 + Below(17));
  record.dst_mask = static_cast<std::uint8_t>(16 + Below(17));
  const std::uint32_t spread = std::min(spread_ms_, sys_uptime_ms);
  record.First = sys_uptime_ms - Below(std::uint64_t{spread} + 1);
  record.Last = record.First + Below(std::uint64_t{sys_uptime_ms - record.First} + 1);
  return record;
}

}  // namespace nf5
