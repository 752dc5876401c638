/*
 * Counts datagrams per sender, destination and port in a bounded map whose recency comes from a
 * running count of adds, and answers queries with copies of its entries.
 */
#include "doctor/watch/udp_traffic_tally.h"

#include <algorithm>

namespace doctor {

void UdpTrafficTally::Add(const UdpPacket& packet, const std::string& interface) {
  UdpTraffic& traffic =
      traffic_.Touch({packet.source.s_addr, packet.destination.s_addr, packet.destination_port},
                     static_cast<std::int64_t>(++added_));
  // A limit of 0 counts as 1: otherwise the entry just touched would be popped while traffic still
  // refers to it.
  if (traffic_.Size() > std::max<std::size_t>(most_pairs_, 1)) {
    traffic_.PopOldest();  // never the pair just touched
    ++evicted_;
  }
  // Still zero only on a pair's first datagram, so the interface stays the one that came with it.
  if (traffic.datagrams == 0) {
    traffic.sender = packet.source;
    traffic.destination = packet.destination;
    traffic.destination_port = packet.destination_port;
    traffic.interface = interface;
  }
  ++traffic.datagrams;
  // An unrecognised payload leaves the format found earlier in place.
  if (const ExportFormat format = RecogniseExport(packet.payload);
      format != ExportFormat::kUnknown) {
    traffic.format = format;
  }
}

std::vector<UdpTraffic> UdpTrafficTally::Busiest(std::size_t most) const {
  std::vector<UdpTraffic> busiest;
  for (const auto& entry : traffic_) {
    busiest.push_back(entry.value);
  }
  std::stable_sort(busiest.begin(), busiest.end(), [](const UdpTraffic& a, const UdpTraffic& b) {
    const bool a_export = a.format != ExportFormat::kUnknown;
    const bool b_export = b.format != ExportFormat::kUnknown;
    return a_export != b_export ? a_export : a.datagrams > b.datagrams;
  });
  // The smaller of the two, so a large most cannot pad the result with empty entries.
  busiest.resize(std::min(most, busiest.size()));
  return busiest;
}

std::vector<UdpTraffic> UdpTrafficTally::ToPort(std::uint16_t port) const {
  std::vector<UdpTraffic> to_port;
  for (const auto& entry : traffic_) {
    if (entry.value.destination_port == port) {
      to_port.push_back(entry.value);
    }
  }
  return to_port;
}

}  // namespace doctor
