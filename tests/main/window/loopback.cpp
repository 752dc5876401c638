/*
 * Gives the window tests real UDP traffic and port checks on the local machine. Both classes own
 * one socket from constructor to destructor and report failures as std::system_error; the two free
 * functions ask who holds a port, one by trying to bind it and one by a socket table lookup.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/udp_ports.h"

namespace {

// Close-on-exec keeps a program started by a test from inheriting the socket and holding its port.
int OpenUdpSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "socket");
  }
  return fd;
}

// Takes host and port in host byte order and converts both.
sockaddr_in Address(in_addr_t host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(host);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

LoopbackSender::LoopbackSender() : fd_(OpenUdpSocket()) {}

LoopbackSender::LoopbackSender(std::uint8_t last_octet) : fd_(OpenUdpSocket()) {
  const sockaddr_in from = Address(INADDR_LOOPBACK - 1 + last_octet, 0);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
    // Saved first because close() may overwrite errno; the destructor does not run when a
    // constructor throws.
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "bind");
  }
}

std::uint16_t LoopbackSender::SourcePort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

LoopbackSender::~LoopbackSender() {
  ::close(fd_);
}

void LoopbackSender::Send(std::uint16_t port, std::span<const std::uint8_t> datagram) const {
  const sockaddr_in to = Address(INADDR_LOOPBACK, port);
  const ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent < 0) {
    throw std::system_error(errno, std::generic_category(), "sendto");
  }
}

PortHolder::PortHolder(std::uint16_t port) : fd_(OpenUdpSocket()) {
  sockaddr_in address = Address(INADDR_ANY, port);
  socklen_t length = sizeof address;
  // getsockname() overwrites the address, which turns a requested port 0 into the real one.
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "bind");
  }
  port_ = ntohs(address.sin_port);
}

PortHolder::~PortHolder() {
  ::close(fd_);
}

bool PortIsFree(std::uint16_t port) {
  try {
    // The probe gives the port back on return.
    const PortHolder probe(port);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::optional<std::string> BoundUdpAddress(std::uint16_t port) {
  const std::optional<test_support::UdpSocketEntry> entry = test_support::FindUdpSocket(port);
  return entry ? std::optional(entry->address) : std::nullopt;
}
