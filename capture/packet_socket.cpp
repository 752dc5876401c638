/*
 * Watches UDP datagrams through Linux packet sockets, without binding the UDP port itself, and
 * reads them in batches. Open makes one socket per IP version wanted; each is created with
 * protocol 0 and gets its BPF filter, timestamps and buffer size before the bind lets packets in.
 * ReceiveMany then fills the caller's buffer slot by slot and returns views into it, while
 * TakeKernelDrops tells what was lost since it was last asked.
 */
#include "capture/packet_socket.h"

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

#include "capture/ip_udp.h"
#include "capture/ipv4_text.h"
#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"

namespace capture {
namespace {

// A BPF program written with labels: each jump names where it goes, resolved once all is laid
// out.
class FilterProgram {
 public:
  // kNext is the step that follows; the other two stand for the two returns that Resolve appends
  // after the last step.
  enum Target : int { kNext = -1, kAccept = -2, kReject = -3 };

  void Load(std::uint16_t code, std::uint32_t k) { steps_.push_back({code, k, kNext, kNext}); }
  void Jump(std::uint16_t code, std::uint32_t k, Target if_true, Target if_false) {
    steps_.push_back({static_cast<std::uint16_t>(BPF_JMP | code | BPF_K), k, if_true, if_false});
  }

  // A BPF jump holds the number of instructions to skip after itself. With 5 steps, accept lies at
  // 5 and reject at 6, so a reject in step 1 becomes 6 - 1 - 1 = 4. Steps that are not jumps carry
  // kNext twice, which becomes 0.
  std::vector<sock_filter> Resolve() const {
    const auto accept = static_cast<int>(steps_.size());
    std::vector<sock_filter> program;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      const Step& step = steps_[i];
      const auto offset = [&](Target target) {
        const int to =
            target == kNext ? static_cast<int>(i) + 1 : (target == kAccept ? accept : accept + 1);
        // The jump fields have 8 bits, so a distance above 255 would be cut off. The longest
        // program built here has 12 steps and the two returns.
        return static_cast<std::uint8_t>(to - static_cast<int>(i) - 1);
      };
      program.push_back({step.code, offset(step.if_true), offset(step.if_false), step.k});
    }
    // A filter returns how many bytes of the packet to keep, and 0 drops it. The order of these
    // two returns must match the offsets computed above.
    program.push_back({BPF_RET | BPF_K, 0, 0, 0x40000});  // the whole packet
    program.push_back({BPF_RET | BPF_K, 0, 0, 0});
    return program;
  }

 private:
  struct Step {
    std::uint16_t code;
    std::uint32_t k;
    Target if_true;
    Target if_false;
  };
  std::vector<Step> steps_;
};

// Offsets from SKF_AD_OFF on are negative, held here as unsigned; the kernel answers such loads
// from what it knows about the packet, not from its bytes.
constexpr std::uint32_t kPacketTypeLoad = SKF_AD_OFF + SKF_AD_PKTTYPE;

// Not for this host (a promiscuous interface, a VLAN without its device) or sent by it.
void RejectForeignAndOutgoing(FilterProgram& program) {
  program.Load(BPF_LD | BPF_W | BPF_ABS, kPacketTypeLoad);
  program.Jump(BPF_JEQ, PACKET_OTHERHOST, FilterProgram::kReject, FilterProgram::kNext);
  program.Jump(BPF_JEQ, PACKET_OUTGOING, FilterProgram::kReject, FilterProgram::kNext);
}

// The data starts at the IP header: SOCK_DGRAM strips the link header before the filter runs.
std::vector<sock_filter> Ipv4Filter(std::optional<std::uint16_t> port,
                                    std::optional<in_addr> destination) {
  FilterProgram program;
  RejectForeignAndOutgoing(program);
  program.Load(BPF_LD | BPF_B | BPF_ABS, 9);  // protocol
  program.Jump(BPF_JEQ, IPPROTO_UDP, FilterProgram::kNext, FilterProgram::kReject);
  if (destination) {
    // Bytes 16 to 19 of the IPv4 header are the destination address. A BPF word load yields host
    // order, hence the ntohl in the comparison.
    program.Load(BPF_LD | BPF_W | BPF_ABS, 16);
    program.Jump(BPF_JEQ, ntohl(destination->s_addr), FilterProgram::kNext, FilterProgram::kReject);
  }
  if (!port) {
    return program.Resolve();  // the last step's kNext is the accept
  }
  // The low 13 bits are the offset, so the mask ignores the flags. A first fragment has offset 0
  // and still goes through the port check.
  program.Load(BPF_LD | BPF_H | BPF_ABS, 6);  // flags and fragment offset
  // A later fragment has no UDP header to look at: it goes to the reassembly.
  program.Jump(BPF_JSET, 0x1FFF, FilterProgram::kAccept, FilterProgram::kNext);
  // Sets the index register to four times the low half of byte 0: 0x45 gives 20, so the next load
  // reads bytes 22 and 23. With IP options the port moves along with the header length.
  program.Load(BPF_LDX | BPF_B | BPF_MSH, 0);  // the header's length
  program.Load(BPF_LD | BPF_H | BPF_IND, 2);   // the destination port
  program.Jump(BPF_JEQ, *port, FilterProgram::kAccept, FilterProgram::kReject);
  return program.Resolve();
}

// UDP right after the fixed header; other extension headers are rare in exports.
std::vector<sock_filter> Ipv6Filter(std::optional<std::uint16_t> port) {
  FilterProgram program;
  RejectForeignAndOutgoing(program);
  program.Load(BPF_LD | BPF_B | BPF_ABS, 6);  // next header
  program.Jump(BPF_JEQ, IPPROTO_UDP, port ? FilterProgram::kNext : FilterProgram::kAccept,
               FilterProgram::kReject);
  if (port) {
    // The fixed IPv6 header takes 40 bytes, and the destination port is 2 bytes into the UDP
    // header.
    program.Load(BPF_LD | BPF_H | BPF_ABS, 42);
    program.Jump(BPF_JEQ, *port, FilterProgram::kAccept, FilterProgram::kReject);
  }
  return program.Resolve();
}

// The kernel copies the program during the call, so the vector need only live until it returns.
void Attach(int fd, std::vector<sock_filter> filter) {
  const sock_fprog program{.len = static_cast<unsigned short>(filter.size()),
                           .filter = filter.data()};
  if (::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0) {
    posix::ThrowErrno("setsockopt(SO_ATTACH_FILTER)");
  }
}

// An empty name gives 0, which bind takes as all interfaces. IF_NAMESIZE counts the terminating
// null, so a name that long cannot exist and ends in the same error as an unknown one.
int InterfaceIndex(const std::string& name) {
  if (name.empty()) {
    return 0;
  }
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
    if (errno == EPERM || errno == EACCES) {
      // Missing permission gets its own exception type, whose text names the command that grants
      // it.
      throw EWatchNeedsCapability(WatchNeedsCapabilityText(OwnProgramPath()));
    }
    posix::ThrowErrno("socket(AF_PACKET)");
  }
  return fd;
}

// Delivery starts here, as the socket was created with protocol 0. The protocol goes in as network
// order, the interface index as host order.
void Bind(int fd, std::uint16_t ether_type, int interface_index) {
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ether_type);
  address.sll_ifindex = interface_index;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    posix::ThrowErrno("bind(AF_PACKET)");
  }
}

void AskForReceiveBuffer(int fd, int bytes) {
  if (bytes == 0) {
    return;  // the kernel's default
  }
  // SO_RCVBUFFORCE may exceed the system's limit but needs CAP_NET_ADMIN; otherwise SO_RCVBUF gets
  // what the limit allows. Neither failure is reported, so the size has to be read back
  // afterwards.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

std::int64_t ReceiveTimeOf(const msghdr& message) {
  for (const cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMPNS &&
        c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      // Copied out, as the data in a control message need not be aligned for a timespec.
      timespec time{};
      std::memcpy(&time, CMSG_DATA(c), sizeof time);
      return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    }
  }
  // Without a kernel timestamp the current time stands in, which is later than the arrival by as
  // long as the packet waited in the buffer.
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

std::string OwnProgramPath() {
  std::error_code error;
  // The link leads to the running binary itself, however it was started, and setcap needs that
  // file. If it cannot be read, a placeholder keeps the advice readable.
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("<program>") : path.string();
}

// Tests the permission by opening a socket and closing it again. Only a refused permission gives
// false: any other failure, such as too few descriptors, still gives true.
bool CanWatch() {
  const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return errno != EPERM && errno != EACCES;
  }
  ::close(fd);
  return true;
}

PacketSocket::PacketSocket(posix::UniqueFd fd, std::uint16_t ether_type)
    : fd_(std::move(fd)), ether_type_(ether_type) {}

std::vector<PacketSocket> PacketSocket::Open(const Options& options) {
  std::optional<in_addr> destination;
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
    PacketSocket socket(OpenSocket(), ether_type);
    const int fd = socket.Fd();
    Attach(fd, ether_type == kEtherTypeIpv4 ? Ipv4Filter(options.port, destination)
                                            : Ipv6Filter(options.port));
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
      posix::ThrowErrno("setsockopt(SO_TIMESTAMPNS)");
    }
    AskForReceiveBuffer(fd, options.receive_buffer_bytes);
    // Read back because the kernel doubles the size asked for and may cap it; the value kept is
    // the kernel's own figure.
    socklen_t length = sizeof socket.receive_buffer_bytes_;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socket.receive_buffer_bytes_, &length);
    Bind(fd, ether_type, interface_index);
    socket.TakeKernelDrops();  // none counted before the filter was in place
    sockets.push_back(std::move(socket));
  }
  return sockets;
}

std::size_t PacketSocket::ReceiveMany(std::span<std::uint8_t> buffer,
                                      std::span<TakenPacket> packets) {
  // Only whole slots count: a buffer of two and a half slots takes at most 2 packets, however many
  // entries `packets` has.
  const std::size_t most =
      std::min<std::size_t>({packets.size(), kMostAtOnce, buffer.size() / kSlotBytes});
  constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(timespec));
  std::array<mmsghdr, kMostAtOnce> messages{};
  std::array<iovec, kMostAtOnce> slots{};
  std::array<std::array<std::uint8_t, kControlBytes>, kMostAtOnce> controls{};
  std::array<sockaddr_ll, kMostAtOnce> links{};
  // Index i ties together one packet's slot, control data and link address. The kernel writes
  // through these pointers, so the arrays must outlive the receive call.
  for (std::size_t i = 0; i < most; ++i) {
    slots[i] = {buffer.data() + i * kSlotBytes, kSlotBytes};
    messages[i].msg_hdr.msg_name = &links[i];
    messages[i].msg_hdr.msg_namelen = sizeof links[i];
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
    // An empty queue is an ordinary result, reported as 0 packets and not thrown.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    posix::ThrowErrno("recvmmsg(AF_PACKET)");
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const msghdr& message = messages[i].msg_hdr;
    // A longer packet is cut to its slot and marked truncated below. The views point into the
    // caller's buffer, so receiving into it again overwrites them.
    const std::size_t length = std::min<std::size_t>(messages[i].msg_len, kSlotBytes);
    packets[i] = {.ether_type = ether_type_,
                  .bytes = buffer.subspan(i * kSlotBytes, length),
                  .receive_time_ns = ReceiveTimeOf(message),
                  .interface_index = links[i].sll_ifindex,
                  .truncated = (message.msg_flags & MSG_TRUNC) != 0};
  }
  return static_cast<std::size_t>(count);
}

// Gives the drops since the previous reading, not a running total: 5 drops and later 2 more come
// back as 5 and then 2, so a total has to be added up by the caller. A failed reading counts as 0.
std::uint64_t PacketSocket::TakeKernelDrops() {
  tpacket_stats statistics{};
  socklen_t length = sizeof statistics;
  if (::getsockopt(fd_.Get(), SOL_PACKET, PACKET_STATISTICS, &statistics, &length) != 0) {
    return 0;
  }
  return statistics.tp_drops;  // reading resets the kernel's counts
}

}  // namespace capture
