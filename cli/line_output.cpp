#include "cli/line_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/write_all.h"

namespace cli {
namespace {

int OpenForWriting(const std::string& file, posix::UniqueFd& owner) {
  if (file == "-") {
    return STDOUT_FILENO;
  }
  owner.Reset(posix::RetryOnEintr(
      [&] { return ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); }));
  if (!owner.Valid()) {
    throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
  }
  return owner.Get();
}

// Only a regular file has contents to cut; a device or a pipe refuses ftruncate.
bool IsRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

LineOutput::LineOutput(const std::string& file)
    : fd_(OpenForWriting(file, file_)),
      terminal_(::isatty(fd_) == 1),
      truncate_pending_(file_.Valid() && IsRegularFile(fd_)) {
  buffer_.reserve(kBlockBytes + kBlockBytes / 4);
}

void LineOutput::LinesAdded() {
  if (terminal_ || buffer_.size() >= kBlockBytes) {
    Flush();
  }
}

void LineOutput::Flush() {
  // Emptied even when the write fails: lines are never offered twice.
  struct EmptyAfter {
    std::string& buffer;
    ~EmptyAfter() { buffer.clear(); }
  } empty_after{buffer_};
  TruncateOnce();
  if (!buffer_.empty()) {
    posix::WriteAll(fd_, buffer_);
  }
}

void LineOutput::TruncateOnce() {
  if (truncate_pending_) {
    truncate_pending_ = false;
    if (::ftruncate(fd_, 0) != 0) {
      posix::ThrowErrno("ftruncate");
    }
  }
}

void LineOutput::Finish() {
  Flush();  // truncates a file even when nothing was written
  if (file_.Valid()) {
    file_.Close();
  }
}

}  // namespace cli
