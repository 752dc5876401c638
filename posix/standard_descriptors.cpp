#include "posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "posix/retry_on_eintr.h"

namespace posix {

void FillClosedStandardDescriptors() noexcept {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // open() takes the lowest free number: this one, since those below it are open by now.
    const int opened =
        RetryOnEintr([&] { return ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY); });
    if (opened >= 0 && opened != fd) {
      ::close(opened);
    }
  }
}

}  // namespace posix
