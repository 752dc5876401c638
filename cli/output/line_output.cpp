#include "cli/output/line_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "posix/retry_on_eintr.h"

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

// Cleared even when the writing has failed: lines are never offered twice.
struct ClearAfter {
  LineBlock& block;
  ~ClearAfter() { block.Clear(); }
};

}  // namespace

LineOutput::LineOutput(const std::string& file, bool line_buffered)
    : fd_(OpenForWriting(file, file_)),
      terminal_(::isatty(fd_) == 1),
      flush_every_time_(terminal_ || line_buffered),
      writer_(fd_, PieceBytes(fd_), file_.Valid() && IsRegularFile(fd_)) {
  block_.bytes.reserve(kBlockBytes + kBlockBytes / 4);
  block_.datagram_ends.reserve(kBlockBytes / 32);
}

void LineOutput::LinesAdded(std::uint64_t datagrams) {
  block_.datagram_ends.insert(block_.datagram_ends.end(), datagrams, block_.bytes.size());
  if (flush_every_time_) {
    WriteHere();
  } else if (block_.bytes.size() >= kBlockBytes) {
    Hand();
  } else if (!oldest_line_) {
    oldest_line_ = Clock::now();  // once per block, not per datagram
  }
}

LineOutput::Clock::time_point LineOutput::FlushIfDue(Clock::time_point now) {
  if (oldest_line_ && now - *oldest_line_ >= kMaxDelay) {
    Hand();
  }
  return oldest_line_ ? *oldest_line_ + kMaxDelay : Clock::time_point::max();
}

void LineOutput::Flush() {
  if (flush_every_time_) {
    WriteHere();  // even with nothing buffered: a file is truncated before its first write
    return;
  }
  Hand();  // the same
  writer_.Drain();
}

void LineOutput::WriteHere() {
  oldest_line_.reset();
  const ClearAfter clear_after{block_};
  writer_.WriteHere(block_);
}

void LineOutput::Hand() {
  oldest_line_.reset();
  const ClearAfter clear_after{block_};
  writer_.Hand(block_);
}

void LineOutput::Finish() {
  Flush();  // truncates a file even when nothing was written
  if (file_.Valid()) {
    file_.Close();
  }
}

}  // namespace cli
