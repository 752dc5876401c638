/*
 * Watches incoming IPv4 traffic through a packet socket and tallies the UDP packets by the
 * interface they came in on. Open creates the socket or returns errno; Drain then reads what is
 * queued without blocking, parses each packet and gets its interface name through a cache.
 */
#include "health/packet_watch.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "posix/retry_on_eintr.h"

namespace health {
PacketWatch::PacketWatch(posix::UniqueFd fd) : fd_(std::move(fd)) {}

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
  for (;;) {
    sockaddr_ll link{};
    // recvfrom overwrites this with the address size it filled in, so it is set anew for each
    // packet.
    socklen_t link_length = sizeof link;
    const ssize_t length = posix::RetryOnEintr([&] {
      return ::recvfrom(fd_.Get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                        reinterpret_cast<sockaddr*>(&link), &link_length);
    });
    // An empty queue ends the loop here; any other error ends it the same way.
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
  // A failed lookup is cached as "?" too, so the system is asked once per index.
  if (found == interface_names_.end()) {
    std::array<char, IF_NAMESIZE> name{};
    const bool named = ::if_indextoname(static_cast<unsigned>(index), name.data()) != nullptr;
    found = interface_names_.emplace(index, named ? std::string(name.data()) : "?").first;
  }
  return found->second;
}

}  // namespace health
