#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "doctor/system/interface_addresses.h"
#include "doctor/watch/udp_traffic_tally.h"

// Sentence parts shared by the checks and the verdict.
namespace doctor::texts {

// "1 datagram", "3 datagrams".
std::string Count(std::uint64_t count, const std::string& noun);
// "10 s", "1.5 s".
std::string Seconds(std::chrono::milliseconds duration);
std::string Address(const in_addr& address);
// "port 2055" or "192.0.2.1 port 2055".
std::string Endpoint(const in_addr& address, std::uint16_t port);
// "lo 127.0.0.1, eth0 192.0.2.1 (down)".
std::string Interfaces(const std::vector<InterfaceAddress>& interfaces);
// "192.0.2.7 (10), 192.0.2.8 (2)", the most first.
std::string Senders(const std::map<std::string, std::uint64_t>& senders);
// "192.0.2.7 sends NetFlow v9 to port 9996 (12 datagrams on eth0)"; the destination address is
// named unless any is INADDR_ANY or it is the one listened on.
std::string Traffic(const UdpTraffic& traffic, const in_addr& listened);
// "a, b and c".
std::string Listing(const std::vector<std::string>& items);

}  // namespace doctor::texts
