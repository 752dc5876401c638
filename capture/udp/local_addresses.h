#pragma once

#include <string>
#include <vector>

struct ifaddrs;

namespace capture {

// The host's IPv4 interface addresses as dotted quads, in the order the system returns them,
// loopback included, nothing sorted, filtered or merged. Throws std::system_error with the
// system's message when the lookup fails.
std::vector<std::string> LocalIPv4Addresses();

// The IPv4 addresses of a getifaddrs(3) list, in list order; entries of other families or
// without an address are passed over.
std::vector<std::string> IPv4AddressesOf(const ifaddrs* interfaces);

}  // namespace capture
