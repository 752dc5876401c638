#include "capture/udp_socket.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "capture/bind_error.h"
#include "capture/ipv4_text.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

constexpr int kHighestPort = 65535;

std::optional<sockaddr_in> BindAddress(const std::string& ip, int port) {
  const std::optional<in_addr> address = ParseDottedQuad(ip);
  if (!address || port < 0 || port > kHighestPort) {
    return std::nullopt;
  }
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(static_cast<std::uint16_t>(port));
  socket_address.sin_addr = *address;
  return socket_address;
}

posix::UniqueFd OpenDatagramSocket() {
  posix::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    throw std::system_error(errno, std::system_category());
  }
  return fd;
}

// SO_RCVBUFFORCE (root, CAP_NET_ADMIN) passes net.core.rmem_max; SO_RCVBUF is capped by it.
void AskForReceiveBuffer(int fd, int bytes) {
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

int GrantedReceiveBuffer(int fd) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length);
  return bytes;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    throw std::system_error(errno, std::system_category());
  }
  return ntohs(local.sin_port);
}

Reception NoDatagram(Reception::Status status) {
  Reception reception;
  reception.status = status;
  return reception;
}

}  // namespace

UdpSocket::UdpSocket(posix::UniqueFd fd) : fd_(std::move(fd)) {}

UdpSocket UdpSocket::Bind(const std::string& ip, int port, int receive_buffer_bytes) {
  const std::optional<sockaddr_in> address = BindAddress(ip, port);
  UdpSocket socket(OpenDatagramSocket());
  AskForReceiveBuffer(socket.Fd(), receive_buffer_bytes);  // before bind: no datagram sees less
  if (!address ||
      ::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    throw EIdCouldNotBindSocket();
  }
  socket.receive_buffer_bytes_ = GrantedReceiveBuffer(socket.Fd());
  socket.port_ = LocalPort(socket.Fd());
  return socket;
}

Reception UdpSocket::Receive(std::span<std::uint8_t> buffer) {
  sockaddr_in peer{};
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &peer;
  message.msg_namelen = sizeof peer;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // MSG_TRUNC makes the call return the datagram's real length, so a cut one is recognised.
  const ssize_t length =
      posix::RetryOnEintr([&] { return ::recvmsg(fd_.Get(), &message, MSG_DONTWAIT | MSG_TRUNC); });
  if (length < 0) {
    const bool empty = errno == EAGAIN || errno == EWOULDBLOCK;
    return NoDatagram(empty ? Reception::Status::kQueueEmpty : Reception::Status::kDropped);
  }
  const auto size = static_cast<std::size_t>(length);
  if (size > buffer.size() || (message.msg_flags & MSG_TRUNC) != 0) {
    return NoDatagram(Reception::Status::kDropped);
  }
  return {.status = Reception::Status::kDatagram,
          .size = size,
          .peer = {.address = peer.sin_addr, .port = ntohs(peer.sin_port)}};
}

}  // namespace capture
