#pragma once

#include <signal.h>

#include <thread>
#include <utility>

namespace posix {

// Starts a thread that takes no asynchronous signal, whenever it is started: SIGINT and SIGTERM
// then wait for the thread that waits for them (a signalfd) instead of ending the process early.
// The new thread is born with every signal blocked, so none reaches it even before it runs.
// Throws std::system_error when the thread cannot be had.
template <class Function, class... Arguments>
std::thread ThreadWithoutSignals(Function&& function, Arguments&&... arguments) {
  sigset_t all;
  ::sigfillset(&all);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  struct Restore {
    const sigset_t& mask;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}

}  // namespace posix
