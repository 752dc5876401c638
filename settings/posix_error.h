#pragma once

#include <cerrno>
#include <system_error>

namespace settings {

// Throws std::system_error for errno, naming the call that failed.
[[noreturn]] inline void ThrowErrno(const char* call, int error = errno) {
  throw std::system_error(error, std::generic_category(), call);
}

// Runs a system call again for as long as a signal interrupts it.
template <typename Call>
auto RetryOnEintr(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace settings
