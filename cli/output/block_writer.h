#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cli {

// Report lines bound for the output, and where each datagram's lines end among them.
struct LineBlock {
  std::string bytes;
  std::vector<std::size_t> datagram_ends;

  void Clear() {
    bytes.clear();
    datagram_ends.clear();
  }
};

// Writes blocks of lines to a descriptor on a thread of its own, in the order handed over, so
// making lines and copying them into the file's pages take two cores: JSON of 30 records a
// datagram is about 21 KB a datagram, longer to write than to make. At most kWaitingBlocks wait,
// so a slow output holds back the thread that makes lines instead of growing without end.
class BlockWriter {
 public:
  static constexpr std::size_t kWaitingBlocks = 4;

  // piece_bytes: the most one write(2) is given. truncate_first: the file is cut to nothing just
  // before the first block is written. Throws std::system_error when the thread cannot be had.
  BlockWriter(int fd, std::size_t piece_bytes, bool truncate_first);
  // Writes what was handed over, then ends the thread.
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Takes a copy of the lines for writing, made in one move: the caller's buffer is then touched
  // by no other thread and stays in its core's cache, where appending a line costs several
  // times less than in a block the writing thread has just read. Waits while kWaitingBlocks wait.
  // Throws the first failed write's error, here and from then on: lines handed over after a
  // failure are dropped, never written out of turn.
  void Hand(const LineBlock& lines);
  // Writes the lines on the calling thread, for an output that writes every datagram's lines at
  // once, where the writing thread would only add two switches. Only while nothing handed over
  // waits; throws as Hand.
  void WriteHere(const LineBlock& lines);
  // Returns once everything handed over is written; throws as Hand.
  void Drain();
  // Any thread: datagrams whose lines have all been written.
  std::uint64_t WrittenDatagrams() const { return written_.load(std::memory_order_acquire); }

 private:
  void Run() noexcept;
  void Write(const LineBlock& block);
  void ThrowIfFailed() const;  // with mutex_ held

  const int fd_;
  const std::size_t piece_bytes_;
  bool truncate_pending_;  // the thread that writes

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<LineBlock> waiting_;  // handed over, oldest first
  std::deque<LineBlock> spare_;    // written, kept for their room, oldest first
  bool writing_ = false;           // a block is out of waiting_ being written
  bool closing_ = false;
  std::exception_ptr failure_;  // the first failed write's; guarded by mutex_ like the above

  std::atomic<std::uint64_t> written_ = 0;
  std::thread thread_;  // last: starts once the members above are ready
};

}  // namespace cli
