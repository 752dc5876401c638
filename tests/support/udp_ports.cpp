/*
 * Lets tests pick, probe, inspect and feed UDP ports on the loopback address. Finding a free port
 * and testing for a taken one both rest on a trial bind whose socket is dropped again on return.
 * Queue sizes come from the kernel's text table, so they can be read for a socket that another
 * process owns. Sending reports failure through its result, while a socket that cannot be created
 * for a bind throws.
 */
#include "tests/support/udp_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "posix/unique_fd.h"

namespace test_support {
namespace {

// Binds 127.0.0.1:port; the socket owner is empty when the bind failed (errno says why).
posix::UniqueFd BindLoopback(std::uint16_t port) {
  posix::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) {
    throw std::system_error(errno, std::generic_category(), "socket");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A failed bind is an ordinary answer for the callers, so it comes back as an empty owner
    // instead of an exception.
    return posix::UniqueFd();
  }
  return socket;
}

}  // namespace

std::uint16_t FreeUdpPort() {
  const posix::UniqueFd socket = BindLoopback(0);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (!socket.Valid() ||
      ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    throw std::system_error(errno, std::generic_category(), "bind to port 0");
  }
  // The kernel fills the port in network byte order; port 0 in the request made it choose one.
  return ntohs(bound.sin_port);
}

bool UdpPortTaken(std::uint16_t port) {
  return !BindLoopback(port).Valid() && errno == EADDRINUSE;
}

std::optional<UdpSocketEntry> FindUdpSocket(std::uint16_t port) {
  // Lines read "sl local_address rem_address st tx_queue:rx_queue ...", the address as the raw
  // 32-bit value in hex and the port in hex: "0: 0100007F:0801 00000000:0000 07 00000000:00000000".
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // column titles
  // If the table cannot be opened, no line is read and the result is empty, as for an unbound
  // port.
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    const std::size_t colon = local.find(':');
    // The port column is hex: 0801 is 2049, so a search for 2049 matches that line.
    if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) {
      continue;
    }
    in_addr address{};
    // The hex is the address word as the host holds it, so it goes into s_addr without htonl. On a
    // little-endian host 0100007F is stored as the bytes 7F 00 00 01, which print as 127.0.0.1.
    address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return UdpSocketEntry{text, std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16)};
  }
  return std::nullopt;
}

std::optional<std::size_t> UdpReceiveQueueBytes(std::uint16_t port) {
  const std::optional<UdpSocketEntry> entry = FindUdpSocket(port);
  return entry ? std::optional(entry->receive_queue_bytes) : std::nullopt;
}

// A failed socket call does not throw here; it shows up as false from each Send.
LoopbackSender::LoopbackSender() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

bool LoopbackSender::Send(std::uint16_t port, std::span<const std::uint8_t> datagram) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return socket_.Valid() && ::sendto(socket_.Get(), datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<const sockaddr*>(&to),
                                     sizeof to) == static_cast<ssize_t>(datagram.size());
}

bool SendToLoopback(std::uint16_t port, std::span<const std::uint8_t> datagram) {
  return LoopbackSender().Send(port, datagram);
}

}  // namespace test_support
