#pragma once

#include <cstddef>
#include <string>

#include "posix/unique_fd.h"

namespace cli {

// Where report lines go: standard output or a file, written in large blocks so that millions of
// lines a second keep up, and after every datagram's lines only when a person watches a terminal.
// Not thread-safe: one thread writes at a time.
class LineOutput {
 public:
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  // "-" is standard output; any other name is created, and truncated only when the first block
  // is written, so a command that fails before it has anything to write leaves an old file as it
  // was. Throws std::runtime_error naming the file when it cannot be opened.
  explicit LineOutput(const std::string& file);
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Lines are appended here, then LinesAdded() is called.
  std::string& Buffer() { return buffer_; }
  // Writes what is buffered once a block has filled, or at once on a terminal. Throws
  // std::system_error when the write fails.
  void LinesAdded();
  void Flush();
  // Flushes, then closes a file, reporting a failed close (a late write error).
  void Finish();

  bool IsTerminal() const { return terminal_; }

 private:
  void TruncateOnce();

  posix::UniqueFd file_;  // empty for standard output
  int fd_ = -1;
  bool terminal_ = false;
  bool truncate_pending_ = false;
  std::string buffer_;
};

}  // namespace cli
