#include "doctor/packet_watch.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "posix/retry_on_eintr.h"

namespace doctor {
namespace {

// Lets only UDP through to us: on a busy machine the kernel need not copy every TCP segment.
// A packet socket of type SOCK_DGRAM runs the filter from the IP header on.
void AcceptUdpOnly(int fd) {
  constexpr std::uint32_t kProtocolOffset = 9;
  sock_filter instructions[] = {
      {BPF_LD | BPF_B | BPF_ABS, 0, 0, kProtocolOffset},
      {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, IPPROTO_UDP},
      {BPF_RET | BPF_K, 0, 0, 0xffffffff},  // the whole packet
      {BPF_RET | BPF_K, 0, 0, 0},
  };
  const sock_fprog program{.len = std::size(instructions), .filter = instructions};
  // Without it every packet is still parsed and non-UDP ones passed over: only slower.
  ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

}  // namespace

PacketWatch::PacketWatch(posix::UniqueFd fd) : fd_(std::move(fd)) {
  AcceptUdpOnly(fd_.Get());
}

std::variant<PacketWatch, int> PacketWatch::Open() {
  // SOCK_DGRAM: the kernel strips the link header, so every interface type reads alike.
  posix::UniqueFd fd(
      ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_IP)));
  if (!fd.Valid()) {
    return errno;
  }
  return PacketWatch(std::move(fd));
}

void PacketWatch::Drain() {
  // A bounded number per call: under a flood the socket never runs empty, and the watch must
  // still look at its clock.
  for (std::size_t read = 0; read < kMostPerDrain; ++read) {
    sockaddr_ll link{};
    socklen_t link_length = sizeof link;
    const ssize_t length = posix::RetryOnEintr([&] {
      return ::recvfrom(fd_.Get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                        reinterpret_cast<sockaddr*>(&link), &link_length);
    });
    if (length < 0) {
      return;
    }
    if (link.sll_pkttype == PACKET_OUTGOING) {
      continue;
    }
    const std::span<const std::uint8_t> packet(buffer_.data(), static_cast<std::size_t>(length));
    if (const std::optional<UdpPacket> udp = ParseUdpPacket(packet)) {
      tally_.Add(*udp, InterfaceName(link.sll_ifindex));
    }
  }
}

const std::string& PacketWatch::InterfaceName(int index) {
  auto found = interface_names_.find(index);
  if (found == interface_names_.end()) {
    std::array<char, IF_NAMESIZE> name{};
    const bool named = ::if_indextoname(static_cast<unsigned>(index), name.data()) != nullptr;
    found = interface_names_.emplace(index, named ? std::string(name.data()) : "?").first;
  }
  return found->second;
}

}  // namespace doctor
