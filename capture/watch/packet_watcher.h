#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/ip_udp/ipv4_reassembly.h"
#include "capture/listener/listener_thread.h"
#include "capture/listener/receive_counters.h"
#include "capture/listener/received_datagram.h"
#include "capture/listener/wake_signal.h"
#include "capture/watch/packet_socket.h"

namespace capture {

// One thread that waits on the packet sockets, puts IPv4 fragments back together and hands each
// whole datagram to `deliver`, one at a time, counting what it takes and what the sockets lost.
// The same contract as UdpListener, for a port that another program holds, and the same thread
// (ListenerThread). The loops differ where the sockets do: this one also wakes when quiet, to give
// up stale fragments and to read the drops, which a packet socket counts only on request and not
// with each datagram as a UDP socket does; its failures are those of the packet socket.
// A datagram's receive time is the kernel's for its packet (its last fragment's).
class PacketWatcher {
 public:
  using Deliver = std::function<void(const ReceivedDatagram&)>;
  using Ended = std::function<void(const std::string& reason)>;

  // Start() starts the thread; it throws std::system_error when it cannot be had. `counters` must
  // outlive the watcher. An exception from deliver drops that datagram only.
  PacketWatcher(std::vector<PacketSocket> sockets, std::uint16_t port, ReceiveCounters& counters,
                Deliver deliver, Ended on_ended,
                std::chrono::microseconds batch_pause = std::chrono::microseconds::zero());
  ~PacketWatcher();  // Stop()
  void Start();
  // RequestStop, then waits for the thread to end; the owner's thread only.
  void Stop();
  PacketWatcher(const PacketWatcher&) = delete;
  PacketWatcher& operator=(const PacketWatcher&) = delete;

  void RequestStop() noexcept;
  int ReceiveBufferBytes() const { return sockets_.front().ReceiveBufferBytes(); }

 private:
  void Run() noexcept;
  void Watch();
  bool Drain(PacketSocket& socket);
  void Take(const TakenPacket& packet);
  void ReadKernelDrops();

  std::vector<PacketSocket> sockets_;
  const std::uint16_t port_;
  ReceiveCounters& counters_;
  std::vector<std::uint8_t> buffer_;
  std::vector<TakenPacket> packets_;
  Ipv4Reassembly reassembly_;
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDropsReadInterval{20};
  Clock::time_point drops_read_at_{};
  Deliver deliver_;
  Ended on_ended_;
  const std::chrono::microseconds batch_pause_;
  ListenerThread thread_;  // last: ends before any member above goes
};

}  // namespace capture
