#pragma once

#include <string>
#include <vector>

namespace capture {

// The host's IPv4 interface addresses as dotted quads, in the order the system returns them,
// loopback included, nothing sorted, filtered or merged. Throws std::system_error with the
// system's message when the lookup fails.
std::vector<std::string> LocalIPv4Addresses();

}  // namespace capture
