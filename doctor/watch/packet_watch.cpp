#include "doctor/watch/packet_watch.h"

#include <net/if.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace doctor {

PacketWatch::PacketWatch(capture::PacketSocket socket) : socket_(std::move(socket)) {}

std::variant<PacketWatch, int> PacketWatch::Open() {
  // IPv4 only, as the tally counts; UDP to every port, for the busiest senders whatever their
  // port; the kernel's own receive buffer, as a short look needs no more.
  capture::PacketSocket::Options options;
  options.with_ipv6 = false;
  options.with_interface = true;  // the tally says where each sender came in
  options.receive_buffer_bytes = 0;
  try {
    std::vector<capture::PacketSocket> sockets = capture::PacketSocket::Open(options);
    return PacketWatch(std::move(sockets.front()));
  } catch (const capture::EWatchNeedsCapability&) {
    return EPERM;
  } catch (const std::system_error& error) {
    return error.code().value();
  }
}

void PacketWatch::Drain() {
  // A bounded number per call: under a flood the socket never runs empty, and the watch must
  // still look at its clock.
  for (std::size_t read = 0; read < kMostPerDrain;) {
    std::size_t count = 0;
    try {
      count = socket_.ReceiveMany(buffer_, packets_);
    } catch (const std::system_error&) {
      return;  // as a quiet socket: a look at the traffic is no reason to end the diagnosis
    }
    if (count == 0) {
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (const std::optional<UdpPacket> udp = ParseUdpPacket(packets_[i].bytes)) {
        tally_.Add(*udp, InterfaceName(packets_[i].interface_index));
      }
    }
    read += count;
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
