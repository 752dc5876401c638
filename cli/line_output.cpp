#include "cli/line_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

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

// A pipe or socket may stop taking bytes for good when its reader stalls: there, blocks go in
// pieces of PIPE_BUF, which a pipe takes whole or not at all, so what was written is known
// exactly even while a write waits.
std::size_t PieceBytes(int fd) {
  struct stat status {};
  const bool may_stall =
      ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
  return may_stall ? PIPE_BUF : SIZE_MAX;
}

}  // namespace

LineOutput::LineOutput(const std::string& file, bool line_buffered)
    : fd_(OpenForWriting(file, file_)),
      terminal_(::isatty(fd_) == 1),
      flush_every_time_(terminal_ || line_buffered),
      truncate_pending_(file_.Valid() && IsRegularFile(fd_)),
      piece_bytes_(PieceBytes(fd_)) {
  buffer_.reserve(kBlockBytes + kBlockBytes / 4);
  datagram_ends_.reserve(kBlockBytes / 32);
}

void LineOutput::LinesAdded(std::uint64_t datagrams) {
  datagram_ends_.insert(datagram_ends_.end(), datagrams, buffer_.size());
  if (flush_every_time_ || buffer_.size() >= kBlockBytes) {
    Flush();
  } else if (!oldest_line_) {
    oldest_line_ = Clock::now();  // once per block, not per datagram
  }
}

LineOutput::Clock::time_point LineOutput::FlushIfDue(Clock::time_point now) {
  if (oldest_line_ && now - *oldest_line_ >= kMaxDelay) {
    Flush();
  }
  return oldest_line_ ? *oldest_line_ + kMaxDelay : Clock::time_point::max();
}

void LineOutput::Flush() {
  // Emptied even when the write fails: lines are never offered twice.
  struct EmptyAfter {
    std::string& buffer;
    std::vector<std::size_t>& ends;
    ~EmptyAfter() {
      buffer.clear();
      ends.clear();
    }
  } empty_after{buffer_, datagram_ends_};
  oldest_line_.reset();
  TruncateOnce();
  const std::uint64_t written_before = written_.load(std::memory_order_relaxed);
  std::size_t whole = 0;  // datagrams of this block written whole
  for (std::size_t done = 0; done < buffer_.size();) {
    const std::size_t piece = std::min(piece_bytes_, buffer_.size() - done);
    posix::WriteAll(fd_, std::string_view(buffer_).substr(done, piece));
    done += piece;
    while (whole < datagram_ends_.size() && datagram_ends_[whole] <= done) {
      ++whole;
    }
    written_.store(written_before + whole, std::memory_order_release);
  }
  written_.store(written_before + datagram_ends_.size(), std::memory_order_release);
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
