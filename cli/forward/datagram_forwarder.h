#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/listener/received_datagram.h"
#include "cli/command_line/options.h"
#include "cli/forward/datagram_relay.h"
#include "cli/forward/forward_destination.h"
#include "cli/forward/forward_route.h"

namespace cli {

// What became of the copies for one destination.
struct ForwardFigures {
  std::string destination;  // "192.0.2.1:2055"
  std::string only_from;    // "10.0.0.0/8", empty: every exporter
  std::uint64_t forwarded = 0;
  // Refused by the system (its send buffer full included), not sendable, or not handed over:
  // the forwarding thread was too far behind.
  std::uint64_t failed = 0;
};

// Sends each received datagram, its bytes unchanged, to every destination whose filter takes
// its exporter. The receiving thread only hands the datagram to a forwarding thread of its own,
// before anything is decoded, so no line format can delay the copies and no copy slows receipt;
// that thread sends each destination's copies in batches. Nothing waits: a copy the system does
// not take at once (a full send buffer included), or one the forwarding thread has no room for
// while it is behind, counts as failed and is gone, and receiving goes on.
class DatagramForwarder {
 public:
  // Received datagrams that may wait for the forwarding thread: near 0.1 s of a busy export.
  static constexpr std::size_t kWaitingBytes = 16 * 1024 * 1024;

  // Opens a socket per destination and starts the forwarding thread. With keep_source the copies
  // carry the exporter's address and port, through a raw socket: needs root or CAP_NET_RAW, and
  // go only to destinations of their exporter's IP version. Throws std::runtime_error with a
  // one-line message when a socket cannot be had, std::system_error when the thread cannot.
  DatagramForwarder(std::vector<ForwardDestination> destinations, bool keep_source,
                    std::size_t waiting_bytes = kWaitingBytes);
  // The forwarder a listen asked for, its names resolved now and each destination checked not
  // to be the listened port of this host; none without --forward. Throws std::runtime_error.
  static std::unique_ptr<DatagramForwarder> ForListen(const ListenOptions& options);
  ~DatagramForwarder();  // Finish()
  DatagramForwarder(const DatagramForwarder&) = delete;
  DatagramForwarder& operator=(const DatagramForwarder&) = delete;

  // The receiving thread only. Never throws, never waits, never allocates, makes no system call
  // for the copies.
  void Forward(const capture::ReceivedDatagram& datagram) noexcept;
  // Once nothing more is forwarded: returns when every copy handed over has been sent or counted
  // as failed. Copies handed over later count as failed.
  void Finish() { relay_.Finish(); }

  // Any thread.
  std::vector<ForwardFigures> Figures() const;
  bool KeepsSource() const { return keep_source_; }
  // One line per destination for standard error at the start: where the copies go, of which
  // exporters, and from which address.
  std::string StartText() const;
  // For standard error at the end: the destinations some copies failed to reach, and why copies
  // were not sent, if some were not.
  std::string EndText() const;

 private:
  static std::vector<std::unique_ptr<ForwardRoute>> OpenRoutes(
      std::vector<ForwardDestination> destinations, bool keep_source);
  IpAddress ExporterOf(const capture::ReceivedDatagram& datagram) const noexcept;
  void Copy(const capture::ReceivedDatagram& datagram) noexcept;
  void SendWaiting() noexcept;

  const bool keep_source_;
  const std::vector<std::unique_ptr<ForwardRoute>> routes_;
  const bool any_filter_;
  std::atomic<std::uint64_t> not_queued_ = 0;  // datagrams the forwarding thread had no room for
  // With keep_source: copies for a destination of the other IP version than their exporter's.
  std::atomic<std::uint64_t> other_version_ = 0;
  DatagramRelay relay_;  // last: its thread starts once the members above are ready
};

}  // namespace cli
