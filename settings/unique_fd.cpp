#include "settings/unique_fd.h"

#include <unistd.h>

#include "settings/posix_error.h"

namespace settings {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

void UniqueFd::Close() {
  // close(2) is not retried on EINTR: on Linux the descriptor is gone whatever it returns.
  if (::close(std::exchange(fd_, -1)) != 0) {
    ThrowErrno("close");
  }
}

}  // namespace settings
