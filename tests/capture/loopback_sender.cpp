#include "tests/capture/loopback_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace capture_test {
namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads errno, so it must be called before anything else can change it.
void ThrowSystemError() {
  throw std::system_error(errno, std::system_category());
}

}  // namespace

LoopbackSender::LoopbackSender() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (!fd_.Valid()) {
    ThrowSystemError();
  }
  // Port 0 lets the system choose; getsockname then overwrites local with the port chosen.
  sockaddr_in local = Loopback(0);
  socklen_t length = sizeof local;
  if (::bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    ThrowSystemError();
  }
  port_ = ntohs(local.sin_port);
}

void LoopbackSender::Send(std::uint16_t to_port, std::span<const std::uint8_t> data) const {
  const sockaddr_in to = Loopback(to_port);
  if (::sendto(fd_.Get(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
    ThrowSystemError();
  }
}

void LoopbackSender::Send(std::uint16_t to_port, std::string_view text) const {
  Send(to_port, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace capture_test
