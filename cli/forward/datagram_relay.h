#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "capture/listener/received_datagram.h"
#include "cli/forward/datagram_queue.h"

namespace cli {

// Hands datagrams from the listener thread to a thread of its own, which passes each to `handle`
// in the order received: receiving never waits for lines to be made or written, so the two share
// the work of a busy export between two cores.
class DatagramRelay {
 public:
  using Clock = DatagramQueue::Clock;

  // Received datagrams that may wait for the handling thread. A busy second holds up to 16 MiB
  // (near 0.1 s at 128,000 datagrams of 1,300 bytes a second) before the socket's buffer fills.
  static constexpr std::size_t kWaitingBytes = 16 * 1024 * 1024;

  // What the handling thread does. None of it may throw.
  struct Work {
    std::function<void(const capture::ReceivedDatagram&)> handle;
    // After each batch, and when the time it last returned comes: returns when it is due next.
    std::function<Clock::time_point()> tick = [] { return Clock::time_point::max(); };
    // Once every datagram pushed has been handled.
    std::function<void()> end = [] {};
  };

  // Starts the thread, which never takes SIGINT or SIGTERM, however early it starts; throws
  // std::system_error when it cannot be had.
  explicit DatagramRelay(Work work, std::size_t waiting_bytes = kWaitingBytes);
  ~DatagramRelay();  // Finish()
  DatagramRelay(const DatagramRelay&) = delete;
  DatagramRelay& operator=(const DatagramRelay&) = delete;

  // The listener thread: copies the datagram, waiting while the handling thread is that far
  // behind.
  void Push(const capture::ReceivedDatagram& datagram) { queue_.Push(datagram); }
  // The listener thread: as Push, but never waiting; false when the datagram is not kept.
  bool TryPush(const capture::ReceivedDatagram& datagram) { return queue_.TryPush(datagram); }
  // From `when` on, Push waits no longer and drops what does not fit: a stuck handler cannot
  // hold the listener for good.
  void GiveUpAt(Clock::time_point when) { queue_.GiveUpAt(when); }
  // Every datagram pushed so far, kept or dropped.
  std::uint64_t Pushed() { return queue_.Pushed(); }
  // Once nothing more is pushed: returns when every datagram pushed has been handled.
  void Finish();
  // As Finish, but returns false at `deadline` when the handling thread is not done by then. The
  // thread is then still running and may still use what its work refers to.
  bool FinishBy(Clock::time_point deadline);

 private:
  void Run() noexcept;

  DatagramQueue queue_;
  Work work_;
  std::mutex end_mutex_;
  std::condition_variable end_signal_;
  bool ended_ = false;  // guarded by end_mutex_
  std::thread thread_;  // last: starts once the members above are ready
};

}  // namespace cli
