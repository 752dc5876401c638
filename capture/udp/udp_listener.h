#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "capture/listener/listener_thread.h"
#include "capture/listener/receive_counters.h"
#include "capture/listener/received_datagram.h"
#include "capture/udp/udp_socket.h"

namespace capture {

// One thread that waits on all its sockets and hands each whole datagram to `deliver`, one at a
// time, in the order each socket received them, counting what it receives and what it loses.
// Owns the sockets: they close when it is destroyed, after the thread has ended.
class UdpListener {
 public:
  using Deliver = std::function<void(std::size_t socket_index, const ReceivedDatagram& datagram)>;
  // Runs on the thread as its last action. The reason is empty after a stop request, and says
  // what went wrong when the listener ended on its own.
  using Ended = std::function<void(const std::string& reason)>;

  // Starts the thread; throws std::system_error when it or its wake signal cannot be had.
  // An exception from deliver drops that datagram only. `counters` must outlive the listener.
  // A pause after a socket runs empty (batch_pause, zero for none) lets a busy export's datagrams
  // gather, so the thread wakes once per batch rather than once per datagram; the kernel buffers
  // what arrives meanwhile, and a small receive buffer shortens the pause (BoundedBatchPause).
  UdpListener(std::vector<UdpSocket> sockets, std::size_t buffer_size, ReceiveCounters& counters,
              Deliver deliver, Ended on_ended,
              std::chrono::microseconds batch_pause = std::chrono::microseconds::zero());
  ~UdpListener();  // RequestStop, then waits for the thread
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  // Never blocks; may be called from the thread itself (from deliver). No delivery starts after
  // it returns; one under way runs to its end.
  void RequestStop() noexcept;

  const UdpSocket& Socket(std::size_t index) const { return sockets_.at(index); }

 private:
  void Run() noexcept;
  void Listen();
  bool WaitUntilReadable(std::vector<pollfd>& watched);
  bool Drain(std::size_t socket_index);
  void Take(std::size_t socket_index, const Reception& reception,
            std::span<const std::uint8_t> slot);
  void SeeKernelDrops(std::size_t socket_index, std::uint32_t cumulative);
  void QuietMoment();
  void ReadKernelDrops();

  std::vector<UdpSocket> sockets_;
  const std::size_t slot_size_;        // one datagram's room: longer ones are dropped whole
  std::vector<std::uint8_t> buffer_;   // room for a batch of datagrams, one slot each
  std::vector<Reception> receptions_;  // what one batch brought
  ReceiveCounters& counters_;
  std::vector<std::uint32_t> kernel_drops_seen_;  // per socket, as the kernel counts (mod 2^32)
  // The kernel's drop counts are read at quiet moments, at most once an interval.
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDropsReadInterval{20};
  Clock::time_point drops_read_at_{};
  bool drops_unread_ = false;
  Deliver deliver_;
  Ended on_ended_;
  const std::chrono::microseconds batch_pause_;
  ListenerThread thread_;  // last: ends before any member above goes
};

}  // namespace capture
