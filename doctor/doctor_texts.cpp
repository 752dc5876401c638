/*
 * Builds the sentence parts from which checks and verdicts are put together. The functions keep no
 * state and build on one another: Traffic uses Address, Endpoint and Count, while Interfaces and
 * Senders end in Listing.
 */
#include "doctor/doctor_texts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "capture/ip_udp/ipv4_text.h"

namespace doctor::texts {

// The plural is formed by adding "s", so the noun must allow that; 0 takes the plural too.
std::string Count(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Seconds(std::chrono::milliseconds duration) {
  // Rounds to the nearest tenth: 1449 ms gives 14 and "1.4 s", 1450 ms gives 15 and "1.5 s". A
  // whole number such as 10000 ms drops the fraction.
  const auto tenths = (duration.count() + 50) / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    // Appended piece by piece: GCC 12 at -O3 misreads "." + to_string() as overlapping copies.
    text += '.';
    text += static_cast<char>('0' + std::abs(tenths % 10));
  }
  return text + " s";
}

std::string Address(const in_addr& address) {
  return capture::DottedQuad(address);
}

std::string Endpoint(const in_addr& address, std::uint16_t port) {
  const std::string port_text = "port " + std::to_string(port);
  return address.s_addr == INADDR_ANY ? port_text : Address(address) + " " + port_text;
}

std::string Interfaces(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::string> items;
  for (const InterfaceAddress& entry : interfaces) {
    items.push_back(entry.interface + " " + Address(entry.address) + (entry.up ? "" : " (down)"));
  }
  return items.empty() ? "none" : Listing(items);
}

std::string Senders(const std::map<std::string, std::uint64_t>& senders) {
  std::vector<std::pair<std::string, std::uint64_t>> sorted(senders.begin(), senders.end());
  // The map is ordered by sender text, and the stable sort keeps that order among equal counts, so
  // the same facts give the same sentence.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> items;
  for (const auto& [sender, count] : sorted) {
    items.push_back(sender + " (" + std::to_string(count) + ")");
  }
  return Listing(items);
}

std::string Traffic(const UdpTraffic& traffic, const in_addr& listened) {
  const bool name_address =
      listened.s_addr != INADDR_ANY && traffic.destination.s_addr != listened.s_addr;
  // INADDR_ANY is the value for which Endpoint leaves the address out.
  const in_addr shown = name_address ? traffic.destination : in_addr{INADDR_ANY};
  return Address(traffic.sender) + " sends " + std::string(ExportFormatName(traffic.format)) +
         " to " + Endpoint(shown, traffic.destination_port) + " (" +
         Count(traffic.datagrams, "datagram") + " on " + traffic.interface + ")";
}

std::string Listing(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t at = 0; at < items.size(); ++at) {
    if (at > 0) {
      // Three items take ", " before the second and " and " before the third; an empty list gives
      // an empty text.
      text += at + 1 == items.size() ? " and " : ", ";
    }
    text += items[at];
  }
  return text;
}

}  // namespace doctor::texts
