#pragma once

#include <cstdint>
#include <optional>

namespace test_support {

// A UDP port that was free on 127.0.0.1 a moment ago: bound with port 0, read back, closed.
// Another program may take it before the test does, so a bind failure is worth one more try.
std::uint16_t FreeUdpPort();

// Whether some socket holds the port on 127.0.0.1 (or on every address): a bind there fails.
bool UdpPortTaken(std::uint16_t port);

// The bytes waiting unread in the receive queue of the IPv4 UDP socket bound to `port`, from
// /proc/net/udp; nothing when no such socket exists.
std::optional<std::size_t> UdpReceiveQueueBytes(std::uint16_t port);

}  // namespace test_support
