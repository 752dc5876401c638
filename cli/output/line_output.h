#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/output/block_writer.h"
#include "posix/unique_fd.h"

namespace cli {

// Where report lines go: standard output or a file, written in large blocks so that millions of
// lines a second keep up, and after every datagram's lines when a person watches a terminal or
// line buffering was asked for. Lines wait at most kMaxDelay when FlushIfDue is called in time,
// so a pipe to grep or head sees a slow export's lines at once. Blocks are written on a thread of
// the output's own, but for a terminal or line buffering, which write every datagram at once. Not
// thread-safe: one thread adds lines at a time (WrittenDatagrams aside).
class LineOutput {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  static constexpr std::chrono::milliseconds kMaxDelay{200};

  // "-" is standard output; any other name is created, and truncated only when the first block
  // is written, so a command that fails before it has anything to write leaves an old file as it
  // was. Throws std::runtime_error naming the file when it cannot be opened.
  explicit LineOutput(const std::string& file, bool line_buffered = false);
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Lines are appended here, then LinesAdded() is called.
  std::string& Buffer() { return block_.bytes; }
  // The lines of `datagrams` datagrams were appended (0 for a header). Hands what is buffered
  // over for writing once a block has filled, and writes it at once on a terminal or when
  // line-buffered. Throws std::system_error when a write has failed.
  void LinesAdded(std::uint64_t datagrams = 1);
  // Hands what is buffered over for writing when its oldest line has waited kMaxDelay by `now`;
  // returns when it is due next (Clock::time_point::max() with nothing buffered).
  Clock::time_point FlushIfDue(Clock::time_point now);
  // Returns once every line added is written; throws as LinesAdded.
  void Flush();
  // Flushes, then closes a file, reporting a failed close (a late write error).
  void Finish();

  bool IsTerminal() const { return terminal_; }
  // Any thread: datagrams whose lines have all been written.
  std::uint64_t WrittenDatagrams() const { return writer_.WrittenDatagrams(); }

 private:
  void Hand();
  void WriteHere();

  posix::UniqueFd file_;  // empty for standard output
  int fd_ = -1;
  bool terminal_ = false;
  bool flush_every_time_ = false;
  LineBlock block_;                               // the lines buffered
  std::optional<Clock::time_point> oldest_line_;  // of those buffered
  BlockWriter writer_;                            // last: its thread writes to fd_
};

}  // namespace cli
