#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "health/export_format.h"
#include "health/udp_packet.h"

namespace health {

// Incoming UDP datagrams of one sender to one local address and port.
struct UdpTraffic {
  in_addr sender{};
  in_addr destination{};
  std::uint16_t destination_port = 0;
  std::uint64_t datagrams = 0;
  ExportFormat format = ExportFormat::kUnknown;  // of the last datagram recognised as an export
  std::string interface;                         // where the first datagram came in
};

// Counts datagrams per (sender, destination address, destination port). Holds at most kMostPairs
// pairs: a flood from forged senders cannot make it grow without end.
class UdpTrafficTally {
 public:
  static constexpr std::size_t kMostPairs = 4096;

  void Add(const UdpPacket& packet, const std::string& interface);

  // Exports first, then other UDP; each with the most datagrams first.
  std::vector<UdpTraffic> Busiest(std::size_t most) const;
  // Every pair to the port.
  std::vector<UdpTraffic> ToPort(std::uint16_t port) const;

 private:
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::uint16_t>;
  std::map<Key, UdpTraffic> traffic_;
};

}  // namespace health
