/*
 * Opens IPv4 datagram sockets and reads from them without blocking, along with the kernel's count
 * of dropped datagrams. Bind validates its arguments, opens the socket, sets its options, binds
 * it, and then reads back the buffer size and port the kernel settled on. The descriptor has an
 * owner from the moment it is opened, so a throw at a later step closes it. Receiving reports its
 * outcome in a Reception instead of throwing, while the drop count comes either attached to a
 * datagram or on request from KernelDrops.
 */
#include "capture/udp_socket.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "capture/bind_error.h"
#include "capture/ipv4_text.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

constexpr int kHighestPort = 65535;

// A port outside 0..65535 must never be passed on truncated to some other port.
std::string OutOfRangeText(int port) {
  return "Could not bind socket. " + std::to_string(port) + " is not a UDP port (0 to 65535).";
}

// Both checks run before a socket exists. Without the range test, port 65536 would be cast to 0,
// and the kernel would quietly choose a port.
sockaddr_in BindAddress(const std::string& ip, int port) {
  if (port < 0 || port > kHighestPort) {
    throw EIdCouldNotBindSocket(OutOfRangeText(port));
  }
  const std::optional<in_addr> address = ParseDottedQuad(ip);
  if (!address) {
    // The text itself is not repeated: it may hold anything, a line break or a NUL among it.
    throw EIdCouldNotBindSocket("Could not bind socket. The address is not an IPv4 address.");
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
  // A refusal of both requests is ignored; GrantedReceiveBuffer later reads back the size actually
  // in force.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

// The result is ignored because the count is optional: without it datagrams still arrive, and
// kernel_drops stays unset.
void AskForDropCounts(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

// Walks the control messages for the drop count. The casts only satisfy the CMSG_NXTHDR macro;
// nothing is written through them. An empty result means that no count came, which is not the same
// as a count of zero.
std::optional<std::uint32_t> DropCountOf(const msghdr& message) {
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL &&
        c->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
      std::uint32_t drops = 0;
      // Copied byte by byte because CMSG_DATA does not promise alignment for the value's type.
      std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
      return drops;
    }
  }
  return std::nullopt;
}

// Yields 0 when the size cannot be read.
int GrantedReceiveBuffer(int fd) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length);
  return bytes;
}

// Asks the socket itself, since after a bind to port 0 only the kernel knows which port was
// chosen.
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
  const sockaddr_in address = BindAddress(ip, port);
  UdpSocket socket(OpenDatagramSocket());
  AskForReceiveBuffer(socket.Fd(), receive_buffer_bytes);  // before bind: no datagram sees less
  AskForDropCounts(socket.Fd());
  if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw EIdCouldNotBindSocket(BindFailureText(errno, ip));
  }
  socket.receive_buffer_bytes_ = GrantedReceiveBuffer(socket.Fd());
  socket.port_ = LocalPort(socket.Fd());
  return socket;
}

Reception UdpSocket::Receive(std::span<std::uint8_t> buffer) {
  sockaddr_in peer{};
  iovec part{buffer.data(), buffer.size()};
  // The CMSG macros read headers in place, so the array needs a cmsghdr's alignment. It has room
  // for one 32-bit control message.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
  msghdr message{};
  message.msg_name = &peer;
  message.msg_namelen = sizeof peer;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // MSG_TRUNC makes the call return the datagram's real length, so a cut one is recognised.
  const ssize_t length =
      posix::RetryOnEintr([&] { return ::recvmsg(fd_.Get(), &message, MSG_DONTWAIT | MSG_TRUNC); });
  if (length < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return NoDatagram(Reception::Status::kQueueEmpty);
    }
    Reception failed = NoDatagram(Reception::Status::kError);
    failed.error = errno;
    return failed;
  }
  // Read before the length test, so a datagram that is too long still reports its drop count.
  const std::optional<std::uint32_t> drops = DropCountOf(message);
  const auto size = static_cast<std::size_t>(length);
  // A 9000-byte datagram read into 8192 bytes returns 9000 here. That full length is reported,
  // although the buffer holds just the first 8192 bytes and the rest is gone.
  if (size > buffer.size() || (message.msg_flags & MSG_TRUNC) != 0) {
    Reception too_long = NoDatagram(Reception::Status::kTooLong);
    too_long.size = size;
    too_long.kernel_drops = drops;
    return too_long;
  }
  // A length of 0 also ends up here: an empty UDP datagram is valid and does not mean the end of a
  // stream.
  return {.status = Reception::Status::kDatagram,
          .size = size,
          .peer = {.address = peer.sin_addr, .port = ntohs(peer.sin_port)},
          .error = 0,
          .kernel_drops = drops};
}

std::optional<std::uint32_t> UdpSocket::KernelDrops() const {
  std::uint32_t meminfo[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof meminfo;
  // The kernel sets length to the bytes it wrote, and a kernel with a shorter table may stop
  // before the drop count. With the count at index 8, its 4 bytes start at offset 32, so a length
  // of 32 or less does not contain it.
  if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_MEMINFO, meminfo, &length) != 0 ||
      length <= SK_MEMINFO_DROPS * sizeof(std::uint32_t)) {
    return std::nullopt;
  }
  return meminfo[SK_MEMINFO_DROPS];
}

}  // namespace capture
