#include "settings/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"

namespace settings {
namespace {

// Reads one byte past the limit at most, so that a larger file is known to be larger without
// reading or holding it whole; the size fstat gives is not trusted, as a file may still grow.
std::string ReadAtMost(const posix::UniqueFd& fd, std::size_t max_bytes) {
  std::string contents;
  std::array<char, 16384> chunk{};
  for (;;) {
    const std::size_t wanted = std::min(chunk.size(), max_bytes + 1 - contents.size());
    const ssize_t count =
        posix::RetryOnEintr([&] { return ::read(fd.Get(), chunk.data(), wanted); });
    if (count < 0) {
      posix::ThrowErrno("read");
    }
    if (count == 0) {
      return contents;
    }
    contents.append(chunk.data(), static_cast<std::size_t>(count));
    if (contents.size() > max_bytes) {
      posix::ThrowErrno("read", EFBIG);
    }
  }
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK only so that a FIFO at the path cannot hang us; it is refused below anyway.
  const posix::UniqueFd fd(
      posix::RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd.Valid()) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    posix::ThrowErrno("open");
  }
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) {
    posix::ThrowErrno("fstat");
  }
  if (!S_ISREG(status.st_mode)) {
    posix::ThrowErrno("open", S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  }
  return ReadAtMost(fd, max_bytes);
}

}  // namespace settings
