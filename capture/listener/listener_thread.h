#pragma once

#include <poll.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "capture/listener/wake_signal.h"

namespace capture {

// The thread of a listener that waits in poll(2) on its sockets. Stopping is: set the flag, raise
// the wake signal that the wait watches beside the sockets, then join. The owner declares it as
// its last member, so the thread has ended before any other member goes.
class ListenerThread {
 public:
  ListenerThread() = default;  // throws std::system_error when the wake signal cannot be had
  ~ListenerThread();           // Stop()
  ListenerThread(const ListenerThread&) = delete;
  ListenerThread& operator=(const ListenerThread&) = delete;

  // Runs `run` on the thread, once; throws std::system_error when no thread can be had.
  void Start(std::function<void()> run);
  // Never blocks; may be called from the thread itself.
  void RequestStop() noexcept;
  // RequestStop, then waits for the thread to end; never from the thread itself.
  void Stop();
  bool StopRequested() const noexcept { return stop_requested_.load(std::memory_order_acquire); }

  // What the thread's poll watches: the wake signal first, then each socket's descriptor.
  template <typename Sockets>
  std::vector<pollfd> WaitSet(const Sockets& sockets) const {
    std::vector<pollfd> watched{{.fd = wake_.Fd(), .events = POLLIN, .revents = 0}};
    for (const auto& socket : sockets) {
      watched.push_back({.fd = socket.Fd(), .events = POLLIN, .revents = 0});
    }
    return watched;
  }
  // After the poll: whether it woke for the wake signal, so the thread is to end.
  static bool Woken(const std::vector<pollfd>& watched) { return watched.front().revents != 0; }

 private:
  WakeSignal wake_;
  std::atomic<bool> stop_requested_ = false;
  std::thread thread_;
};

}  // namespace capture
