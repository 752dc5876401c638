#include "tools/flow_load.h"

#include <array>

namespace nf5 {
namespace {

struct Service {
  std::uint16_t port;
  std::uint8_t protocol;
};
constexpr std::array<Service, 6> kServices = {
    {{443, 6}, {80, 6}, {53, 17}, {22, 6}, {123, 17}, {2055, 17}}};
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kTcpFinPshAckSyn = 0x1b;

constexpr std::uint8_t Byte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value);
}

}  // namespace

FlowLoad::FlowLoad(int records_per_datagram)
    : records_(static_cast<std::size_t>(records_per_datagram)) {}

std::span<const FlowRecord> FlowLoad::NextRecords(std::uint32_t sys_uptime_ms) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    records_[i] = MakeRecord(flow_sequence_ + static_cast<std::uint32_t>(i), sys_uptime_ms);
  }
  flow_sequence_ += static_cast<std::uint32_t>(records_.size());
  return records_;
}

std::vector<std::uint8_t> FlowLoad::Next(std::uint32_t sys_uptime_ms,
                                         std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  Header header;
  header.SysUptime = sys_uptime_ms;
  header.unix_secs = static_cast<std::uint32_t>(seconds.count());
  header.unix_nsecs = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  header.flow_sequence = flow_sequence_;
  return EncodeDatagram(header, NextRecords(sys_uptime_ms));
}

// Callers keep sys_uptime_ms above 90 s, so First and Last never wrap below zero.
FlowRecord FlowLoad::MakeRecord(std::uint32_t flow, std::uint32_t sys_uptime_ms) {
  const Service service = kServices[flow % kServices.size()];
  const std::uint32_t mixed = flow * 2654435761u;  // spreads neighbouring flows apart
  FlowRecord record;
  record.srcaddr = {10, Byte(flow >> 16), Byte(flow >> 8), Byte(flow)};
  record.dstaddr = {198, 51, 100, Byte(mixed >> 24)};
  record.nexthop = {10, 255, 0, 1};
  record.input = 1;
  record.output = 2;
  record.dPkts = 1 + mixed % 97;
  record.dOctets = record.dPkts * (40 + (mixed >> 8) % 1461);
  record.Last = sys_uptime_ms - (mixed >> 4) % 60'000;
  record.First = record.Last - (mixed >> 12) % 30'000;
  record.srcport = static_cast<std::uint16_t>(1024 + (mixed >> 16) % 64'511);
  record.dstport = service.port;
  record.prot = service.protocol;
  record.tcp_flags = service.protocol == kTcp ? kTcpFinPshAckSyn : 0;
  record.src_as = static_cast<std::uint16_t>(64'512 + flow % 100);
  record.dst_as = 64'999;
  record.src_mask = 24;
  record.dst_mask = 24;
  return record;
}

}  // namespace nf5
