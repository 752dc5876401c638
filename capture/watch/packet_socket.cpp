/*
 * Captures IP packets through Linux packet sockets, one for IPv4 and, where wanted, one for IPv6,
 * with a kernel filter choosing what is copied. Open prepares each socket completely before
 * binding it, because binding is what starts delivery. ReceiveMany then takes a batch of packets
 * in one system call, placing each in its own fixed-size slot of the caller's buffer. The packets
 * it returns are views into that buffer, so they must be used before the buffer is filled again.
 * Drops are counted by the kernel and collected separately with TakeKernelDrops.
 */
#include "capture/watch/packet_socket.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "capture/ip_udp/ip_udp.h"
#include "capture/ip_udp/ipv4_text.h"
#include "capture/watch/packet_filter.h"
#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

// The kernel copies the program during the call, so the vector may go away afterwards. It is taken
// by value because sock_fprog wants a pointer to non-const instructions.
void Attach(int fd, std::vector<sock_filter> filter) {
  const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
                           .filter = filter.data()};
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
    posix::ThrowErrno("setsockopt(SO_ATTACH_FILTER)");
  }
}

// An empty name gives index 0, which bind takes as every interface.
int InterfaceIndex(const std::string& name) {
  if (name.empty()) {
    return 0;
  }
  // IF_NAMESIZE counts the closing NUL, so a name that long or longer cannot exist and is refused
  // without a lookup. if_nametoindex itself returns 0 for an unknown name, so both cases meet in
  // the test below.
  const unsigned index = name.size() < IF_NAMESIZE ? ::if_nametoindex(name.c_str()) : 0;
  if (index == 0) {
    throw std::invalid_argument("there is no network interface named \"" + name + "\"");
  }
  return static_cast<int>(index);
}

posix::UniqueFd OpenSocket() {
  // Protocol 0 first: nothing arrives before the filter is attached and the socket bound.
  posix::UniqueFd fd(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid()) {
    // Missing permission gets its own exception type, whose text tells the user how to grant the
    // capability; other failures are reported by errno.
    if (errno == EPERM || errno == EACCES) {
      throw EWatchNeedsCapability(WatchNeedsCapabilityText(OwnProgramPath()));
    }
    posix::ThrowErrno("socket(AF_PACKET)");
  }
  return fd;
}

// Setting the protocol here, in network byte order, is what turns delivery on for a socket opened
// with protocol 0.
void Bind(int fd, std::uint16_t ether_type, int interface_index) {
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ether_type);
  address.sll_ifindex = interface_index;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    posix::ThrowErrno("bind(AF_PACKET)");
  }
}

// Tries the request that may exceed the system limit first, then the capped one. Failure of both
// is tolerated, as Open reads back the size in force.
void AskForReceiveBuffer(int fd, int bytes) {
  if (bytes == 0) {
    return;  // the kernel's default
  }
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

std::int64_t ReceiveTimeOf(const msghdr& message) {
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS &&
        c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      timespec time{};
      std::memcpy(&time, CMSG_DATA(c), sizeof time);
      // Widened to 64 bits before multiplying, so the product does not depend on the width of
      // time_t. For example, 5 s and 20 ns become 5,000,000,020.
      return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    }
  }
  // With no stamp attached, the time of this call stands in. It is read from the realtime clock,
  // which the kernel's stamps also use, so the two kinds of value stay comparable.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::string WatchNeedsCapabilityText(const std::string& program_path) {
  return "Watching a port needs the capability CAP_NET_RAW: run as root, or grant it with "
         "\"setcap cap_net_raw+ep " +
         program_path + "\".";
}

// On failure a placeholder is returned instead of an exception, so the capability message can
// still be built.
std::string OwnProgramPath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("<program>") : path.string();
}

// Finds out by opening a socket and closing it again. Only a permission error means no: another
// failure, such as running out of descriptors, still gives true and will surface when Open is
// called.
bool CanWatch() {
  const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return errno != EPERM && errno != EACCES;
  }
  ::close(fd);
  return true;
}

PacketSocket::PacketSocket(posix::UniqueFd fd, std::uint16_t ether_type, bool with_interface)
    : fd_(std::move(fd)), ether_type_(ether_type), with_interface_(with_interface) {}

std::vector<PacketSocket> PacketSocket::Open(const Options& options) {
  std::optional<in_addr> destination;
  // The wildcard address leaves destination unset, so the filter gets no host test and the IPv6
  // socket stays possible.
  if (options.address != "0.0.0.0") {
    destination = ParseDottedQuad(options.address);
    if (!destination) {
      throw std::invalid_argument("the address to watch is not an IPv4 address");
    }
  }
  const int interface_index = InterfaceIndex(options.interface_name);
  std::vector<PacketSocket> sockets;
  for (const std::uint16_t ether_type : {kEtherTypeIpv4, kEtherTypeIpv6}) {
    if (ether_type == kEtherTypeIpv6 && (destination || !options.with_ipv6)) {
      continue;  // an IPv4 address to watch: no IPv6 datagram goes to it
    }
    PacketSocket socket(OpenSocket(), ether_type, options.with_interface);
    const int fd = socket.Fd();
    // Everything from here to Bind must come before it: a packet queued earlier could have passed
    // no filter or carry no kernel time stamp.
    Attach(fd, PacketSocketFilter(ether_type, options.port, destination));
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
      posix::ThrowErrno("setsockopt(SO_TIMESTAMPNS)");
    }
    AskForReceiveBuffer(fd, options.receive_buffer_bytes);
    socklen_t length = sizeof socket.receive_buffer_bytes_;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socket.receive_buffer_bytes_, &length);
    Bind(fd, ether_type, interface_index);
    socket.TakeKernelDrops();  // none counted before the filter was in place
    // If the IPv6 socket fails, unwinding this vector closes the IPv4 one, so the caller gets the
    // full set or an exception.
    sockets.push_back(std::move(socket));
  }
  return sockets;
}

std::size_t PacketSocket::ReceiveMany(std::span<std::uint8_t> buffer,
                                      std::span<TakenPacket> packets) {
  // The smallest of three limits: result entries, the batch size, and whole slots in the buffer. A
  // buffer with room for two and a half slots allows at most 2 packets, so no slot runs past its
  // end.
  const std::size_t most =
      std::min<std::size_t>({packets.size(), kMostAtOnce, buffer.size() / kSlotBytes});
  constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(timespec));
  std::array<mmsghdr, kMostAtOnce> messages{};
  std::array<iovec, kMostAtOnce> slots{};
  std::array<std::array<std::uint8_t, kControlBytes>, kMostAtOnce> controls{};
  std::array<sockaddr_ll, kMostAtOnce> links{};
  for (std::size_t i = 0; i < most; ++i) {
    slots[i] = {buffer.data() + i * kSlotBytes, kSlotBytes};
    // The link address is requested only when the interface is wanted. Otherwise links[i] keeps
    // its zeros and the packet reports interface index 0.
    if (with_interface_) {
      messages[i].msg_hdr.msg_name = &links[i];
      messages[i].msg_hdr.msg_namelen = sizeof links[i];
    }
    messages[i].msg_hdr.msg_iov = &slots[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = controls[i].data();
    messages[i].msg_hdr.msg_controllen = kControlBytes;
  }
  const int count = posix::RetryOnEintr([&] {
    return ::recvmmsg(fd_.Get(), messages.data(), static_cast<unsigned>(most), MSG_DONTWAIT,
                      nullptr);
  });
  if (count < 0) {
    // An empty queue is an ordinary result of zero packets; other errors throw.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    posix::ThrowErrno("recvmmsg(AF_PACKET)");
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const msghdr& message = messages[i].msg_hdr;
    // MSG_TRUNC is not passed to the call, so msg_len is the number of bytes copied, not the
    // packet's full length. A packet cut to its slot is kept and marked as truncated through the
    // message flags.
    const std::size_t length = std::min<std::size_t>(messages[i].msg_len, kSlotBytes);
    packets[i] = {.ether_type = ether_type_,
                  .bytes = buffer.subspan(i * kSlotBytes, length),
                  .receive_time_ns = ReceiveTimeOf(message),
                  .interface_index = links[i].sll_ifindex,
                  .truncated = (message.msg_flags & MSG_TRUNC) != 0};
  }
  return static_cast<std::size_t>(count);
}

// Returns the drops since the previous call, so a running total is the caller's to add up: 3 drops
// and then 2 more come back as 3 and 2, not 3 and 5. A failed read gives 0.
std::uint64_t PacketSocket::TakeKernelDrops() {
  tpacket_stats statistics{};
  socklen_t length = sizeof statistics;
  if (::getsockopt(fd_.Get(), SOL_PACKET, PACKET_STATISTICS, &statistics, &length) != 0) {
    return 0;
  }
  return statistics.tp_drops;  // reading resets the kernel's counts
}

}  // namespace capture
