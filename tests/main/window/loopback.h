#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Sends UDP datagrams to 127.0.0.1 only.
class LoopbackSender {
 public:
  LoopbackSender();
  // Sends from 127.0.0.<last_octet>, so that tests can have several senders.
  explicit LoopbackSender(std::uint8_t last_octet);
  ~LoopbackSender();
  LoopbackSender(const LoopbackSender&) = delete;
  LoopbackSender& operator=(const LoopbackSender&) = delete;

  // Throws std::system_error when the datagram cannot be sent.
  void Send(std::uint16_t port, std::span<const std::uint8_t> datagram) const;
  // The port it sends from; 0 until it has sent unless an address was given.
  std::uint16_t SourcePort() const;

 private:
  int fd_ = -1;
};

// Holds a UDP port on every local IPv4 address, as another program would.
class PortHolder {
 public:
  // Port 0 takes a free port. Throws std::system_error when the port cannot be bound.
  explicit PortHolder(std::uint16_t port = 0);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// True when a UDP socket can bind the port on every local IPv4 address right now.
bool PortIsFree(std::uint16_t port);

// The local IPv4 address, as a dotted quad, of the UDP socket bound to the port, from the
// kernel's socket table; nothing when no socket holds it.
std::optional<std::string> BoundUdpAddress(std::uint16_t port);
