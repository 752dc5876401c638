#include "posix/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"

namespace posix {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) {
      ThrowErrno("write");
    }
    // A write that takes nothing would take nothing again: looping on it would never end.
    if (written == 0) {
      ThrowErrno("write", EIO);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace posix
