#pragma once

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include <sys/uio.h>

#include "capture/ip_udp/ipv4_udp_packet.h"
#include "capture/ip_udp/ipv6_udp_packet.h"
#include "cli/forward/forward_destination.h"
#include "posix/unique_fd.h"

namespace cli {

// One --forward destination: its socket, the copies waiting to leave in one sendmmsg, and what
// became of them. Sends never wait: a copy the system does not take at once (a full send buffer
// included) counts as failed and is gone.
class ForwardRoute {
 public:
  // Copies sent in one system call: enough to make the call's cost small beside the copies'.
  static constexpr std::size_t kBatch = 64;

  // Opens the socket. With keep_source a raw one, whose copies carry the exporter's address and
  // port: needs root or CAP_NET_RAW. Throws std::runtime_error with a one-line message when the
  // socket cannot be had.
  ForwardRoute(ForwardDestination destination, bool keep_source);
  ForwardRoute(const ForwardRoute&) = delete;
  ForwardRoute& operator=(const ForwardRoute&) = delete;

  const ForwardDestination& Destination() const { return destination_; }
  // Whether the copies of this exporter's datagrams go here.
  bool Takes(const IpAddress& exporter) const {
    return !destination_.from || destination_.from->Contains(exporter);
  }

  // The sending thread. A copy of the payload, which must stay valid until Send; sends at once
  // when the batch is full.
  void Add(std::span<const std::uint8_t> payload) noexcept;
  // As Add, for a raw route: the copy leaves from the exporter's address and port, which must
  // be of the destination's IP version. payload_sum is ChecksumSum of the payload.
  void AddFrom(const IpAddress& exporter, std::uint16_t exporter_port,
               std::span<const std::uint8_t> payload, std::uint32_t payload_sum) noexcept;
  // The sending thread: sends the copies waiting and counts each.
  void Send() noexcept;

  // Any thread.
  void CountFailed() noexcept { failed_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t Forwarded() const { return forwarded_.load(std::memory_order_relaxed); }
  std::uint64_t Failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  void Queue(std::size_t parts) noexcept;

  ForwardDestination destination_;
  sockaddr_storage to_{};
  socklen_t to_length_ = 0;
  posix::UniqueFd socket_;
  std::atomic<std::uint64_t> forwarded_ = 0;
  std::atomic<std::uint64_t> failed_ = 0;

  // The sending thread's: each waiting copy is a message of one part (the payload) or, for a
  // raw route, two (its headers, of the destination's IP version, then the payload).
  std::size_t waiting_ = 0;
  std::array<mmsghdr, kBatch> messages_{};
  std::array<std::array<iovec, 2>, kBatch> parts_{};
  std::array<capture::Ipv4UdpHeaders, kBatch> ipv4_headers_{};
  std::array<capture::Ipv6UdpHeaders, kBatch> ipv6_headers_{};
};

}  // namespace cli
