#include "cli/line_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "posix/retry_on_eintr.h"
#include "posix/write_all.h"

namespace cli {
namespace {

int OpenForWriting(const std::string& file, posix::UniqueFd& owner) {
  if (file == "-") {
    return STDOUT_FILENO;
  }
  owner.Reset(posix::RetryOnEintr(
      [&] { return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!owner.Valid()) {
    throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
  }
  return owner.Get();
}

}  // namespace

LineOutput::LineOutput(const std::string& file)
    : fd_(OpenForWriting(file, file_)), terminal_(::isatty(fd_) == 1) {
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
  if (!buffer_.empty()) {
    posix::WriteAll(fd_, buffer_);
  }
}

void LineOutput::Finish() {
  Flush();
  if (file_.Valid()) {
    file_.Close();
  }
}

}  // namespace cli
