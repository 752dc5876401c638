#pragma once

#include <signal.h>

#include <chrono>

#include "capture/listener/wake_signal.h"
#include "posix/unique_fd.h"

namespace cli {

// Lets the main thread wait for SIGINT or SIGTERM, a wake-up from another thread, or a time-out.
// Blocks both signals for the creating thread while it lives, so create it before starting other
// threads: they inherit the mask, and a signal waits in the signalfd instead of killing the
// process before the output is flushed.
class StopWaiter {
 public:
  enum class Outcome { kTimedOut, kWoken, kSignalled };

  StopWaiter();  // throws std::system_error when the signalfd cannot be had
  ~StopWaiter();
  StopWaiter(const StopWaiter&) = delete;
  StopWaiter& operator=(const StopWaiter&) = delete;

  Outcome WaitFor(std::chrono::milliseconds timeout);
  // Any thread; never blocks. Every later wait returns kWoken.
  void Wake() noexcept { wake_.Raise(); }
  // Readable while SIGINT or SIGTERM waits: for a poll(2) elsewhere that must end on them too.
  int SignalFd() const noexcept { return signals_.Get(); }

 private:
  sigset_t previous_mask_{};
  posix::UniqueFd signals_;
  capture::WakeSignal wake_;
};

}  // namespace cli
