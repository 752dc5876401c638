#pragma once

#include <cerrno>
#include <system_error>

namespace posix {

// Throws std::system_error for errno, naming the call that failed.
[[noreturn]] inline void ThrowErrno(const char* call, int error = errno) {
  throw std::system_error(error, std::generic_category(), call);
}

}  // namespace posix
