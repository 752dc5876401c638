#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "capture/watch/packet_socket.h"
#include "doctor/watch/udp_traffic_tally.h"

namespace doctor {

// A passive look at the UDP datagrams that reach this machine, on every interface, through a
// packet socket (not promiscuous: only what is addressed to this host). Needs root or
// CAP_NET_RAW. Datagrams this host sends are not counted.
class PacketWatch {
 public:
  // The watch, or the errno that kept the packet socket from opening (EPERM without the
  // privilege).
  static std::variant<PacketWatch, int> Open();

  static constexpr std::size_t kMostPerDrain = 1024;

  int Fd() const noexcept { return socket_.Fd(); }
  // Reads and counts the packets waiting, at most kMostPerDrain, without blocking.
  void Drain();
  const UdpTrafficTally& Tally() const noexcept { return tally_; }

 private:
  explicit PacketWatch(capture::PacketSocket socket);
  const std::string& InterfaceName(int index);

  capture::PacketSocket socket_;
  UdpTrafficTally tally_;
  std::map<int, std::string> interface_names_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(capture::PacketSocket::kMostAtOnce *
                                                                capture::PacketSocket::kSlotBytes);
  std::vector<capture::TakenPacket> packets_ =
      std::vector<capture::TakenPacket>(capture::PacketSocket::kMostAtOnce);
};

}  // namespace doctor
