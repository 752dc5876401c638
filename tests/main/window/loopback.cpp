#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

int OpenUdpSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "socket");
  }
  return fd;
}

sockaddr_in Address(in_addr_t host, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(host);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

LoopbackSender::LoopbackSender() : fd_(OpenUdpSocket()) {}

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
    const PortHolder probe(port);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::optional<std::string> BoundUdpAddress(std::uint16_t port) {
  // Lines read "sl local_address ...", the address as the raw 32-bit value in hex and the port
  // in hex: "0: 0100007F:0801 ...".
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local;
    fields >> slot >> local;
    const auto colon = local.find(':');
    if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port) {
      continue;
    }
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(std::stoul(local.substr(0, colon), nullptr, 16));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text);
  }
  return std::nullopt;
}
