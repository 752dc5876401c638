#include "capture/unique_fd.h"

#include <unistd.h>

namespace capture {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset(std::exchange(other.fd_, -1));
  }
  return *this;
}

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0) {
    // Not retried on EINTR: Linux releases the descriptor even then, and a retry could close a
    // descriptor another thread has just been given.
    ::close(fd_);
  }
  fd_ = fd;
}

}  // namespace capture
