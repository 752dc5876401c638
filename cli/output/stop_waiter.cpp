/*
 * Stop signals are blocked and read from a signalfd, so one poll can wait for them, a wake-up and
 * a time-out together. The destructor puts back the mask the constructor saved, which affects only
 * the calling thread.
 */
#include "cli/output/stop_waiter.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/stop_signals.h"

namespace cli {

StopWaiter::StopWaiter() {
  const sigset_t stop = posix::StopSignals();
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &stop, &previous_mask_); error != 0) {
    posix::ThrowErrno("pthread_sigmask", error);
  }
  signals_.Reset(::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!signals_.Valid()) {
    // Saved first, because restoring the mask may change errno.
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    posix::ThrowErrno("signalfd", error);
  }
}

StopWaiter::~StopWaiter() {
  ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

StopWaiter::Outcome StopWaiter::WaitFor(std::chrono::milliseconds timeout) {
  std::array<pollfd, 2> watched = {{{signals_.Get(), POLLIN, 0}, {wake_.Fd(), POLLIN, 0}}};
  const int ready = posix::RetryOnEintr(
      [&] { return ::poll(watched.data(), watched.size(), static_cast<int>(timeout.count())); });
  if (ready < 0) {
    posix::ThrowErrno("poll");
  }
  // Checked before the wake-up, so a signal wins when both are ready.
  if (watched[0].revents != 0) {
    signalfd_siginfo taken{};
    // Takes one signal off the descriptor, so the next wait does not report it again.
    [[maybe_unused]] const ssize_t read = ::read(signals_.Get(), &taken, sizeof taken);
    return Outcome::kSignalled;
  }
  return watched[1].revents != 0 ? Outcome::kWoken : Outcome::kTimedOut;
}

}  // namespace cli
