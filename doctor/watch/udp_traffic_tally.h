#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doctor/watch/export_format.h"
#include "doctor/watch/udp_packet.h"
#include "netflow/model/recency_map.h"

namespace doctor {

// Incoming UDP datagrams of one sender to one local address and port.
struct UdpTraffic {
  in_addr sender{};
  in_addr destination{};
  std::uint16_t destination_port = 0;
  std::uint64_t datagrams = 0;
  ExportFormat format = ExportFormat::kUnknown;  // of the last datagram recognised as an export
  std::string interface;                         // where the first datagram came in
};

// Counts datagrams per (sender, destination address, destination port). Holds at most
// most_pairs pairs, about 200 bytes each: a flood from forged senders cannot make it grow without
// end. A new pair beyond takes the place of the pair seen least recently, which is counted as
// evicted; a pair seen again starts its count anew.
class UdpTrafficTally {
 public:
  static constexpr std::size_t kMostPairs = 4096;

  explicit UdpTrafficTally(std::size_t most_pairs = kMostPairs) : most_pairs_(most_pairs) {}

  void Add(const UdpPacket& packet, const std::string& interface);
  std::uint64_t Evicted() const { return evicted_; }
  std::size_t Pairs() const { return traffic_.Size(); }

  // Exports first, then other UDP; each with the most datagrams first.
  std::vector<UdpTraffic> Busiest(std::size_t most) const;
  // Every pair to the port.
  std::vector<UdpTraffic> ToPort(std::uint16_t port) const;

 private:
  struct Key {
    std::uint32_t sender = 0;
    std::uint32_t destination = 0;
    std::uint16_t port = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return (std::uint64_t{key.sender} << 32 ^ std::uint64_t{key.destination} << 16 ^ key.port) *
             0x9E3779B97F4A7C15ull;
    }
  };

  std::size_t most_pairs_;
  netflow::RecencyMap<Key, UdpTraffic, KeyHash> traffic_;  // no receive times: a count of adds
  std::uint64_t added_ = 0;
  std::uint64_t evicted_ = 0;
};

}  // namespace doctor
