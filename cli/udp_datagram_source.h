#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/udp_server.h"
#include "cli/received_datagram.h"

namespace cli {

// Live datagrams for listen and check: binds one local IPv4 address and port and hands every
// datagram, stamped with its receive time, to `deliver` on the listener thread.
class UdpDatagramSource {
 public:
  using Deliver = std::function<void(const ReceivedDatagram&)>;

  // Binds and starts listening. Throws capture::EIdCouldNotBindSocket when the address and port
  // cannot be bound.
  UdpDatagramSource(const std::string& bind, std::uint16_t port, Deliver deliver);
  UdpDatagramSource(const UdpDatagramSource&) = delete;
  UdpDatagramSource& operator=(const UdpDatagramSource&) = delete;

  // Returns once no delivery runs and none will; the port is free afterwards.
  void Stop();
  std::uint16_t BoundPort() const { return port_; }
  // Datagrams the system dropped before they were read; none when this source cannot tell.
  std::optional<std::uint64_t> DroppedDatagrams() const { return std::nullopt; }

 private:
  Deliver deliver_;
  capture::UdpServer server_;
  std::uint16_t port_ = 0;
};

}  // namespace cli
