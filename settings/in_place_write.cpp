#include "settings/in_place_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace settings {

void WriteFileInPlace(const std::string& path, std::string_view contents) {
  // No O_TRUNC here: only a regular file may be emptied, and that is known after fstat.
  // O_NONBLOCK so that a FIFO without a reader fails instead of hanging.
  posix::UniqueFd fd(posix::RetryOnEintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (!fd.Valid()) {
    posix::ThrowErrno("open");
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) {
    posix::ThrowErrno("fstat");
  }
  if (!S_ISREG(status.st_mode)) {
    posix::ThrowErrno("open", EINVAL);
  }
  if (posix::RetryOnEintr([&] { return ::ftruncate(fd.Get(), 0); }) != 0) {
    posix::ThrowErrno("ftruncate");
  }
  posix::WriteAll(fd.Get(), contents);
  if (posix::RetryOnEintr([&] { return ::fsync(fd.Get()); }) != 0) {
    posix::ThrowErrno("fsync");
  }
  fd.Close();
}

}  // namespace settings
