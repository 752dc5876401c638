#include "settings/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "settings/posix_error.h"
#include "settings/unique_fd.h"

namespace settings {
namespace {

std::string ReadAll(const UniqueFd& fd) {
  std::string contents;
  std::array<char, 16384> chunk{};
  for (;;) {
    const ssize_t count =
        RetryOnEintr([&] { return ::read(fd.get(), chunk.data(), chunk.size()); });
    if (count < 0) {
      ThrowErrno("read");
    }
    if (count == 0) {
      return contents;
    }
    contents.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::string& path) {
  // O_NONBLOCK only so that a FIFO at the path cannot hang us; it is refused below anyway.
  const UniqueFd fd(
      RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    ThrowErrno("open");
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    ThrowErrno("fstat");
  }
  if (!S_ISREG(status.st_mode)) {
    ThrowErrno("open", S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  }
  return ReadAll(fd);
}

}  // namespace settings
