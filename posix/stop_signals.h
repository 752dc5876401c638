#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace posix {

// SIGINT and SIGTERM: the signals a command waits for, on one thread, to stop in good order.
inline sigset_t StopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  return set;
}

// Starts a thread that never takes a stop signal, however early it is started: the signal then
// waits for the thread that waits for it instead of ending the process before its output is
// written. The thread is born with them blocked, so none reaches it even before it runs; every
// other signal (SIGPIPE included) is as the caller has it. Throws std::system_error when the
// thread cannot be had.
template <class Function, class... Arguments>
std::thread ThreadWithoutStopSignals(Function&& function, Arguments&&... arguments) {
  const sigset_t stop = StopSignals();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &stop, &previous);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

}  // namespace posix
