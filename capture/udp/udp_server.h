#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/listener/receive_counters.h"
#include "capture/listener/received_datagram.h"
#include "capture/udp/bind_error.h"

namespace capture {

// One local address and port the server listens on: configuration only, never written while the
// server is active.
struct UdpBinding {
  std::string IP = "0.0.0.0";  // dotted quad; "0.0.0.0" listens on every local IPv4 address
  int Port = 0;                // 0 lets the kernel choose; see BoundPort()
};

class UdpServer;
// The datagram, and the binding that received it.
using UdpReadEvent = std::function<void(UdpServer& sender, const ReceivedDatagram& datagram,
                                        const UdpBinding& binding)>;

// A small UDP server: one IPv4 datagram socket per binding, one listener thread for all of them.
// Created, configured, activated and destroyed on one thread; the read event runs on the listener,
// once per whole datagram of at most kBufferSize bytes, never twice at the same time. Longer
// datagrams, receive errors and the kernel's drops are counted (Counts()); an exception of the
// read event drops its datagram only.
class UdpServer {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  // Asked of the kernel by default: about a quarter second of a busy export (128,000 datagrams/s
  // of 30 flows), so a receiving thread kept off the CPU by other work loses nothing meanwhile.
  static constexpr int kReceiveBufferBytes = 32 * 1024 * 1024;

  UdpServer();
  // Stops the listener, waits for it (and so for a read event under way), closes every socket;
  // the ports are free afterwards.
  ~UdpServer();
  UdpServer(const UdpServer&) = delete;
  UdpServer& operator=(const UdpServer&) = delete;

  // AddBinding and the Set... calls are for an inactive server only (std::logic_error
  // otherwise): the listener reads them without a lock.
  UdpBinding& AddBinding();
  void SetOnUDPRead(UdpReadEvent handler);
  void SetOnListenerEnded(std::function<void()> on_listener_ended);
  // The kernel receive buffer each socket asks for; kReceiveBufferBytes unless set.
  void SetReceiveBufferBytes(int bytes);
  // How long the listener pauses once its sockets run empty (none unless set): see UdpListener.
  void SetBatchPause(std::chrono::microseconds pause);

  // true: binds every binding (EIdCouldNotBindSocket, or std::system_error when a socket cannot be
  // created) and starts the listener; on failure nothing stays bound and no thread runs.
  // false: same as the destructor's stop.
  void SetActive(bool active);
  bool Active() const;

  // Stop in two halves, so the owner can keep serving the listener while it ends:
  // BeginDeactivate() asks the listener to end and wakes it, without waiting; no read event starts
  // after it returns. ListenerEnded() says the listener has ended (true too while none runs; any
  // thread may ask). on_listener_ended runs on the listener thread as its last action, after
  // ListenerEnded() has turned true.
  void BeginDeactivate();
  bool ListenerEnded() const;
  // Once ListenerEnded(): why the listener ended on its own (a failed wait, no memory), or empty
  // when it ended because it was asked to.
  std::string EndReason() const;

  // This activation's counts so far (from the last SetActive(true) on); any thread may ask.
  ReceiveCounts Counts() const;

  // What the kernel bound and granted for binding i while active (std::out_of_range otherwise):
  // the port (useful with Port 0), and the receive buffer as getsockopt(SO_RCVBUF) reports it.
  std::uint16_t BoundPort(std::size_t i = 0) const;
  int ReceiveBufferBytes(std::size_t i = 0) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace capture
