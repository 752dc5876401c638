#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "posix/unique_fd.h"

namespace test_support {

// A UDP port that was free on 127.0.0.1 a moment ago: bound with port 0, read back, closed.
// Another program may take it before the test does, so a bind failure is worth one more try.
std::uint16_t FreeUdpPort();

// Sends datagrams to 127.0.0.1 from one socket, so they share a source port as an exporter's do.
class LoopbackSender {
 public:
  LoopbackSender();
  // False unless all of the datagram went.
  bool Send(std::uint16_t port, std::span<const std::uint8_t> datagram) const;

 private:
  posix::UniqueFd socket_;
};

// One datagram from a socket of its own.
bool SendToLoopback(std::uint16_t port, std::span<const std::uint8_t> datagram);

// Whether some socket holds the port on 127.0.0.1 (or on every address): a bind there fails.
bool UdpPortTaken(std::uint16_t port);

// An IPv4 UDP socket as the kernel's table /proc/net/udp shows it.
struct UdpSocketEntry {
  std::string address;  // the local address it is bound to, dotted quad ("0.0.0.0": all)
  std::size_t receive_queue_bytes = 0;  // waiting unread
};

// The first socket bound to `port`; nothing when no socket is.
std::optional<UdpSocketEntry> FindUdpSocket(std::uint16_t port);

// The bytes waiting unread in the receive queue of the socket bound to `port`.
std::optional<std::size_t> UdpReceiveQueueBytes(std::uint16_t port);

}  // namespace test_support
