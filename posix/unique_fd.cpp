#include "posix/unique_fd.h"

#include <unistd.h>

#include "posix/posix_error.h"

namespace posix {

// close(2) is never retried on EINTR: Linux releases the descriptor even then, and a retry could
// close a descriptor another thread has just been given.

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset(std::exchange(other.fd_, -1));
  }
  return *this;
}

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

void UniqueFd::Close() {
  if (::close(std::exchange(fd_, -1)) != 0) {
    ThrowErrno("close");
  }
}

}  // namespace posix
