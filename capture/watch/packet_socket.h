#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "posix/unique_fd.h"

namespace capture {

// Raised when a packet socket cannot be had for want of CAP_NET_RAW. The text is one line that
// names the capability and the setcap command for this program.
class EWatchNeedsCapability : public std::runtime_error {
 public:
  explicit EWatchNeedsCapability(const std::string& message) : std::runtime_error(message) {}
};

// "Watching a port needs the capability CAP_NET_RAW: run as root, or grant it with
// \"setcap cap_net_raw+ep <program>\"."
std::string WatchNeedsCapabilityText(const std::string& program_path);
// This program's own file, as the kernel knows it (/proc/self/exe).
std::string OwnProgramPath();
// Whether this process may open a packet socket (CAP_NET_RAW in effect).
bool CanWatch();

// One IP packet as a packet socket took it.
struct TakenPacket {
  std::uint16_t ether_type = 0;         // IPv4 or IPv6
  std::span<const std::uint8_t> bytes;  // from the IP header on
  std::int64_t receive_time_ns = 0;     // the kernel's receive time, UTC
  int interface_index = 0;              // where it came in, when asked for; else 0
  bool truncated = false;               // longer than the slot: cut short
};

// Packet sockets (AF_PACKET, SOCK_DGRAM: no link header; the kernel has already taken any VLAN
// tag off) that take a copy of the UDP datagrams this host receives for one port, or for every
// port, without binding any. A BPF program in the kernel passes only UDP to that port (and IPv4
// fragments after the first, which carry no port), addressed to this host, so the rest costs no
// copy.
// One socket per IP version: the kernel hands such sockets each packet once, after VLAN, bond and
// bridge devices have done their work, where a socket for every protocol would see it again on
// each layer.
class PacketSocket {
 public:
  struct Options {
    std::optional<std::uint16_t> port;  // none: UDP to every port
    std::string address = "0.0.0.0";    // an IPv4 destination to keep; "0.0.0.0": any, IPv6 too
    bool with_ipv6 = true;              // false: IPv4 only, whatever the address
    // Each packet's interface_index. Off unless needed: the kernel then copies every packet's
    // link address out as well.
    bool with_interface = false;
    std::string interface_name;                   // empty: every interface
    int receive_buffer_bytes = 32 * 1024 * 1024;  // 0: the kernel's default
  };

  // Throws EWatchNeedsCapability without CAP_NET_RAW, std::invalid_argument for an unknown
  // interface or address, std::system_error for other failures.
  static std::vector<PacketSocket> Open(const Options& options);

  static constexpr std::size_t kSlotBytes = 65536;  // the largest IP packet
  static constexpr std::size_t kMostAtOnce = 32;

  // Takes what waits, at most packets.size() (and kMostAtOnce), without blocking; `buffer` holds
  // a slot of kSlotBytes per packet. Returns how many it took; 0 when none waits. Throws
  // std::system_error when the receive fails otherwise.
  std::size_t ReceiveMany(std::span<std::uint8_t> buffer, std::span<TakenPacket> packets);
  // Packets the kernel dropped on this socket since the last call (PACKET_STATISTICS).
  std::uint64_t TakeKernelDrops();

  int Fd() const noexcept { return fd_.Get(); }
  int ReceiveBufferBytes() const noexcept { return receive_buffer_bytes_; }

 private:
  PacketSocket(posix::UniqueFd fd, std::uint16_t ether_type, bool with_interface);

  posix::UniqueFd fd_;
  std::uint16_t ether_type_ = 0;
  bool with_interface_ = false;
  int receive_buffer_bytes_ = 0;
};

}  // namespace capture
