#pragma once

#include <cerrno>

namespace posix {

// Runs a system call again for as long as a signal interrupts it (-1 with errno EINTR).
template <typename SystemCall>
auto RetryOnEintr(SystemCall call) {
  auto result = call();
  while (result == -1 && errno == EINTR) {
    result = call();
  }
  return result;
}

}  // namespace posix
