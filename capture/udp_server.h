#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace capture {

// Raised by activation when a binding cannot be bound, whatever the cause.
class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  EIdCouldNotBindSocket()
      : std::runtime_error("Could not bind socket. Address and port are already in use.") {}
};

// One local address and port the server listens on, and the sender of the datagram being
// reported. Written by the listener thread only while it delivers a datagram.
struct UdpBinding {
  std::string IP = "0.0.0.0";  // dotted quad; "0.0.0.0" listens on every local IPv4 address
  int Port = 0;                // 0 lets the kernel choose; see BoundPort()
  std::string PeerIP;          // sender of the datagram being delivered, dotted quad
  std::uint16_t PeerPort = 0;
};

class UdpServer;
using UdpReadEvent =
    std::function<void(UdpServer& sender, std::span<const std::uint8_t> data, UdpBinding& binding)>;

// A small UDP server: one IPv4 datagram socket per binding, one listener thread for all of them.
// Created, configured, activated and destroyed on one thread; the read event runs on the listener.
class UdpServer {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

  UdpServer();
  ~UdpServer();  // stops the listener, closes every socket, joins; the ports are free afterwards
  UdpServer(const UdpServer&) = delete;
  UdpServer& operator=(const UdpServer&) = delete;

  UdpBinding& AddBinding();
  void SetOnUDPRead(UdpReadEvent handler);

  // true: binds every binding (EIdCouldNotBindSocket, or std::system_error when a socket cannot be
  // created) and starts the listener. false: same as the destructor's stop.
  void SetActive(bool active);
  bool Active() const;

  // Stop in two halves, so the owner can keep serving the listener while it ends:
  // BeginDeactivate() asks the listener to end and wakes it; ListenerEnded() says it has.
  // on_listener_ended runs on the listener thread as its last action.
  void BeginDeactivate();
  bool ListenerEnded() const;
  void SetOnListenerEnded(std::function<void()> on_listener_ended);

  // The port the kernel actually bound for binding i (useful with Port 0).
  std::uint16_t BoundPort(std::size_t i = 0) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace capture
