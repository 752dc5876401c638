#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/listener/receive_counters.h"
#include "capture/listener/received_datagram.h"
#include "capture/udp/udp_server.h"
#include "capture/watch/packet_watcher.h"

namespace capture {

// One capture, from its start to its end: binds one local IPv4 address and port (or watches it
// through packet sockets while another program holds it), hands every datagram received to one
// callback, counts what it receives and what it loses, and stops, when asked to or on its own
// when the listener fails.
//
// Made and destroyed on one thread (the owner's); the callback runs on the listener thread, one
// datagram at a time. Stopping comes in halves, so that an owner the callback waits for can keep
// serving it while the listener ends: BeginStop(), then wait for Ended(). Stop() does both.
class DatagramReceiver {
 public:
  struct Options {
    std::string address = "0.0.0.0";  // dotted quad; "0.0.0.0": every local IPv4 address
    int port = 0;                     // 0: the kernel chooses
    int receive_buffer_bytes = UdpServer::kReceiveBufferBytes;  // asked of the kernel
    std::chrono::microseconds batch_pause{0};                   // see UdpListener
    // Watch the port through packet sockets instead of binding it, while another program holds
    // it (needs CAP_NET_RAW); on this interface only, or every one when empty.
    bool watch = false;
    std::string interface_name = {};
  };

  // Runs on the listener thread with the receiver itself, which it may stop (BeginStop). An
  // exception drops that datagram only.
  using Deliver = std::function<void(DatagramReceiver& receiver, const ReceivedDatagram& datagram)>;

  // Binds and starts listening. Throws EIdCouldNotBindSocket, or std::system_error when no socket
  // or thread can be had; nothing is left running then. Watching, throws EWatchNeedsCapability
  // or std::invalid_argument (an unknown interface) instead of EIdCouldNotBindSocket. on_ended runs
  // on the listener thread as its last action, however the capture ended (it must not wait for the
  // owner).
  DatagramReceiver(const Options& options, Deliver deliver, std::function<void()> on_ended = {});
  // Stops and waits for the listener: an owner the callback may wait for serves it until Ended()
  // first.
  ~DatagramReceiver();
  DatagramReceiver(const DatagramReceiver&) = delete;
  DatagramReceiver& operator=(const DatagramReceiver&) = delete;

  // Asks the listener to end and wakes it, without waiting; any thread, the listener's own too.
  // No datagram is delivered after it.
  void BeginStop();
  // The owner: BeginStop(), then waits for the listener to end and closes the sockets. Afterwards
  // no delivery runs and none will, and the port is free.
  void Stop();
  bool Ended() const;
  // Once Ended(): "The capture stopped: <reason>." when the listener ended on its own, or nothing
  // when it was asked to.
  std::optional<std::string> EndedOnItsOwn() const;

  ReceiveCounts Counts() const;  // any thread
  std::uint16_t BoundPort() const;
  int ReceiveBufferBytes() const;  // as getsockopt(SO_RCVBUF) reports it
  bool Watching() const;           // the port is watched, not bound

 private:
  void Bind(const Options& options);
  void StartWatching(const Options& options);
  void Ending();

  Deliver deliver_;
  std::function<void()> on_ended_;
  // Bound or watched, and as the kernel reported the buffer: set by the constructor, never after.
  std::uint16_t port_ = 0;
  int receive_buffer_bytes_ = 0;
  // Last but the watcher: the listener it runs uses everything above, so it is stopped before
  // they go.
  UdpServer server_;
  // When watching instead: the counts, and how the watcher ended (the reason is written before
  // `watch_ended_` turns true).
  ReceiveCounters watch_counters_;
  std::string watch_end_reason_;
  std::atomic<bool> watch_ended_ = false;
  // watcher_'s, set once before it starts: what the threads read, never the owning pointer.
  PacketWatcher* watching_ = nullptr;
  std::unique_ptr<PacketWatcher> watcher_;  // last of all, for the same reason
};

}  // namespace capture
