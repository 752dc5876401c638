/*
 * Binds an IPv4 datagram socket and takes datagrams from it in batches without waiting. Bind
 * checks the address, opens the socket, asks for the buffer size and per-datagram extras, binds,
 * then records what the kernel granted. ReceiveMany lays out one slot, peer and control area per
 * message for a single recvmmsg call, and turns each result into a Reception with its size,
 * sender, drop count and arrival time. KernelDrops reads the drop count from the socket itself,
 * when no datagram is there to carry it.
 */
#include "capture/udp/udp_socket.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "capture/ip_udp/ipv4_text.h"
#include "capture/udp/bind_error.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

constexpr int kHighestPort = 65535;

// A port outside 0..65535 must never be passed on truncated to some other port.
std::string OutOfRangeText(int port) {
  return "Could not bind socket. " + std::to_string(port) + " is not a UDP port (0 to 65535).";
}

sockaddr_in BindAddress(const std::string& ip, int port) {
  // Port 70000 cast to 16 bits would become 4464, so the range is checked on the int first.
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
  // Close-on-exec keeps a program started by this process from inheriting the socket and holding
  // the port.
  posix::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    throw std::system_error(errno, std::system_category());
  }
  return fd;
}

// SO_RCVBUFFORCE (root, CAP_NET_ADMIN) passes net.core.rmem_max; SO_RCVBUF is capped by it.
void AskForReceiveBuffer(int fd, int bytes) {
  // Failure of both calls does not stop the bind: the socket then keeps the size it had, and
  // GrantedReceiveBuffer reports what is in force.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

// Without either a datagram still arrives: it is stamped by the clock, and drops are read from
// the socket's figures (KernelDrops).
void AskForDropCountsAndArrivalTimes(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

std::int64_t Nanoseconds(const timespec& time) {
  // Widened before multiplying, so a 32-bit tv_sec cannot overflow: 2 s and 5 ns give
  // 2,000,000,005.
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

std::int64_t ClockNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// What the kernel told of one datagram besides its bytes.
struct ControlFigures {
  std::optional<std::uint32_t> drops;
  std::int64_t arrival_ns = 0;  // 0: no stamp
};

// Walks the control messages attached to one datagram; a figure the kernel did not send keeps its
// default.
ControlFigures ControlFiguresOf(const msghdr& message) {
  ControlFigures figures;
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    // Type numbers have meaning only within their level, so other levels are passed over.
    if (c->cmsg_level != SOL_SOCKET) {
      continue;
    }
    if (c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
      std::uint32_t drops = 0;
      // Control data is raw bytes, so it is copied out instead of read through a cast pointer.
      std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
      figures.drops = drops;
    } else if (c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      timespec arrival{};
      std::memcpy(&arrival, CMSG_DATA(c), sizeof arrival);
      figures.arrival_ns = Nanoseconds(arrival);
    }
  }
  return figures;
}

// Linux doubles a requested size to cover its own bookkeeping and reports the doubled figure, so
// this can exceed what was asked.
int GrantedReceiveBuffer(int fd) {
  int bytes = 0;
  socklen_t length = sizeof bytes;
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length);
  return bytes;
}

// Asks the kernel instead of repeating the requested port, which may be 0 for one of the kernel's
// choosing.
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

// A datagram without the kernel's stamp takes clock_ns, read once for the whole receive.
Reception ReceptionOf(const mmsghdr& received, const sockaddr_in& peer, std::size_t slot_size,
                      std::optional<std::int64_t>& clock_ns) {
  const ControlFigures figures = ControlFiguresOf(received.msg_hdr);
  const std::size_t size = received.msg_len;
  // With 8192-byte slots, a 9000-byte datagram reports 9000 and is marked too long; its size and
  // drop count are kept, its sender and time are not.
  if (size > slot_size || (received.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
    Reception too_long = NoDatagram(Reception::Status::kTooLong);
    too_long.size = size;
    too_long.kernel_drops = figures.drops;
    return too_long;
  }
  // The clock is read at most once per batch, and only when a stamp is missing.
  if (figures.arrival_ns == 0 && !clock_ns) {
    clock_ns = ClockNowNs();
  }
  // s_addr is in network order, so its bytes in memory already run from the first octet to the
  // last; the port is a number and does need converting.
  return {.status = Reception::Status::kDatagram,
          .size = size,
          .peer = {.address = netflow::IpAddress::V4(
                       std::bit_cast<std::array<std::uint8_t, 4>>(peer.sin_addr.s_addr)),
                   .port = ntohs(peer.sin_port)},
          .error = 0,
          .kernel_drops = figures.drops,
          .receive_time_ns = figures.arrival_ns != 0 ? figures.arrival_ns : *clock_ns};
}

}  // namespace

UdpSocket::UdpSocket(posix::UniqueFd fd) : fd_(std::move(fd)) {}

UdpSocket UdpSocket::Bind(const std::string& ip, int port, int receive_buffer_bytes) {
  const sockaddr_in address = BindAddress(ip, port);
  UdpSocket socket(OpenDatagramSocket());
  AskForReceiveBuffer(socket.Fd(), receive_buffer_bytes);  // before bind: no datagram sees less
  AskForDropCountsAndArrivalTimes(socket.Fd());
  if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved at once, because reading the /proc file may overwrite errno.
    const int error = errno;
    throw EIdCouldNotBindSocket(BindFailureText(
        error, ip, port, error == EACCES ? ReadUnprivilegedPortStart() : std::nullopt));
  }
  socket.receive_buffer_bytes_ = GrantedReceiveBuffer(socket.Fd());
  socket.port_ = LocalPort(socket.Fd());
  return socket;
}

Reception UdpSocket::Receive(std::span<std::uint8_t> buffer) {
  Reception reception;
  // The whole buffer is the one slot, so a single receive shares the batch path.
  ReceiveMany(buffer, buffer.size(), std::span(&reception, 1));
  return reception;
}

std::size_t UdpSocket::ReceiveMany(std::span<std::uint8_t> buffers, std::size_t slot_size,
                                   std::span<Reception> receptions) {
  // The smallest of results, whole slots and the fixed arrays bounds the batch: 10 results over 4
  // slots ask for at most 4.
  const std::size_t count = std::min({receptions.size(), buffers.size() / slot_size, kMostAtOnce});
  std::array<mmsghdr, kMostAtOnce> messages{};
  std::array<sockaddr_in, kMostAtOnce> peers{};
  std::array<iovec, kMostAtOnce> parts{};
  struct Control {
    alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(std::uint32_t)) + CMSG_SPACE(sizeof(timespec))];
  };
  std::array<Control, kMostAtOnce> controls;
  for (std::size_t i = 0; i < count; ++i) {
    // With 8192-byte slots, message 2 lands at byte 16384; the listener finds each datagram's
    // bytes by the same sum.
    parts[i] = {buffers.data() + i * slot_size, slot_size};
    msghdr& message = messages[i].msg_hdr;
    message.msg_name = &peers[i];
    message.msg_namelen = sizeof peers[i];
    message.msg_iov = &parts[i];
    message.msg_iovlen = 1;
    message.msg_control = controls[i].bytes;
    // The kernel overwrites this with the length it filled, which bounds the later walk, so the
    // control bytes need no clearing.
    message.msg_controllen = sizeof controls[i].bytes;
  }
  // MSG_TRUNC makes each length the datagram's real one, so a cut one is recognised.
  const int received = posix::RetryOnEintr([&] {
    return ::recvmmsg(fd_.Get(), messages.data(), static_cast<unsigned>(count),
                      MSG_DONTWAIT | MSG_TRUNC, nullptr);
  });
  // An empty queue and an error each fill one entry and return 1, so the caller learns the outcome
  // from a status, not from a count of zero.
  if (received < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      receptions[0] = NoDatagram(Reception::Status::kQueueEmpty);
    } else {
      receptions[0] = NoDatagram(Reception::Status::kError);
      receptions[0].error = errno;
    }
    return 1;
  }
  std::optional<std::int64_t> clock_ns;
  for (std::size_t i = 0; i < static_cast<std::size_t>(received); ++i) {
    receptions[i] = ReceptionOf(messages[i], peers[i], slot_size, clock_ns);
  }
  return static_cast<std::size_t>(received);
}

std::optional<std::uint32_t> UdpSocket::KernelDrops() const {
  std::uint32_t meminfo[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof meminfo;
  // The kernel sets length to what it wrote; a reply that stops before the drops entry counts as
  // unknown rather than as zero drops.
  if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_MEMINFO, meminfo, &length) != 0 ||
      length <= SK_MEMINFO_DROPS * sizeof(std::uint32_t)) {
    return std::nullopt;
  }
  return meminfo[SK_MEMINFO_DROPS];
}

}  // namespace capture
