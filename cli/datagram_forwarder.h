#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/forward_destination.h"
#include "cli/options.h"
#include "cli/received_datagram.h"
#include "posix/unique_fd.h"

namespace cli {

// What became of the copies for one destination.
struct ForwardFigures {
  std::string destination;  // "192.0.2.1:2055"
  std::string only_from;    // "10.0.0.0/8", empty: every exporter
  std::uint64_t forwarded = 0;
  std::uint64_t failed = 0;  // refused by the system, its send buffer full, or not sendable
};

// Sends each received datagram, its bytes unchanged, to every destination whose filter takes
// its exporter, on the thread that receives: before anything is decoded, so no line format can
// delay it. Sends never wait: a copy the system does not take at once (a full send buffer
// included) counts as failed and is gone, and receiving goes on.
class DatagramForwarder {
 public:
  // Opens a socket per destination. With keep_source the copies carry the exporter's address and
  // port, through a raw socket: needs root or CAP_NET_RAW, and IPv4 destinations. Throws
  // std::runtime_error with a one-line message when a socket cannot be had.
  DatagramForwarder(std::vector<ForwardDestination> destinations, bool keep_source);
  // The forwarder a listen asked for, its names resolved now and each destination checked not
  // to be the listened port of this host; none without --forward. Throws std::runtime_error.
  static std::unique_ptr<DatagramForwarder> ForListen(const ListenOptions& options);
  ~DatagramForwarder();
  DatagramForwarder(const DatagramForwarder&) = delete;
  DatagramForwarder& operator=(const DatagramForwarder&) = delete;

  // The receiving thread only. Never throws, never waits.
  void Forward(const ReceivedDatagram& datagram) noexcept;

  // Any thread.
  std::vector<ForwardFigures> Figures() const;
  bool KeepsSource() const { return keep_source_; }
  // One line per destination for standard error at the start: where the copies go, of which
  // exporters, and from which address.
  std::string StartText() const;
  // For standard error at the end: the destinations some copies failed to reach, and why copies
  // of IPv6 exporters' datagrams were not sent, if any were not.
  std::string EndText() const;

 private:
  struct Route;

  bool Send(Route& route, const ReceivedDatagram& datagram, const IpAddress& exporter) noexcept;
  bool SendKeepingSource(Route& route, const ReceivedDatagram& datagram,
                         const IpAddress& exporter) noexcept;

  bool keep_source_;
  bool any_filter_ = false;
  std::vector<std::unique_ptr<Route>> routes_;
  std::atomic<std::uint64_t> not_ipv4_ = 0;  // datagrams of IPv6 exporters, with keep_source
  std::vector<std::uint8_t> packet_;         // the receiving thread's: a raw copy being built
};

}  // namespace cli
