/*
 * Lines pass from the producing thread to a writing thread through a bounded queue, and written
 * blocks come back through a second queue so their memory is reused. One mutex guards both queues
 * and the flags, and one condition variable signals every change, so each waiter tests its own
 * predicate. The first write error is kept and rethrown to the caller.
 */
#include "cli/output/block_writer.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "posix/posix_error.h"
#include "posix/stop_signals.h"
#include "posix/write_all.h"

namespace cli {

BlockWriter::BlockWriter(int fd, std::size_t piece_bytes, bool truncate_first)
    : fd_(fd),
      piece_bytes_(piece_bytes),
      truncate_pending_(truncate_first),
      thread_(posix::ThreadWithoutStopSignals(&BlockWriter::Run, this)) {}

BlockWriter::~BlockWriter() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BlockWriter::Hand(const LineBlock& lines) {
  LineBlock copy;
  {
    std::unique_lock lock(mutex_);
    // A failure ends the wait too, so the caller gets the error instead of waiting for room.
    changed_.wait(lock, [this] { return failure_ || waiting_.size() < kWaitingBlocks; });
    ThrowIfFailed();
    if (!spare_.empty()) {
      copy = std::move(spare_.front());
      spare_.pop_front();
    }
  }
  // Copied without the lock, so the writing thread is not held up; assign can reuse the room a
  // spare block kept.
  copy.bytes.assign(lines.bytes);
  copy.datagram_ends.assign(lines.datagram_ends.begin(), lines.datagram_ends.end());
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(copy));
  }
  changed_.notify_all();
}

void BlockWriter::WriteHere(const LineBlock& lines) {
  const std::lock_guard lock(mutex_);
  ThrowIfFailed();
  try {
    Write(lines);
  } catch (...) {
    failure_ = std::current_exception();
    throw;
  }
}

void BlockWriter::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
  ThrowIfFailed();
}

void BlockWriter::ThrowIfFailed() const {
  if (failure_) {
    std::rethrow_exception(failure_);
  }
}

void BlockWriter::Run() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    // Tests the queue, not closing_, so blocks still waiting at destruction are taken before the
    // thread ends.
    if (waiting_.empty()) {
      return;
    }
    LineBlock block = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    const bool failed_before = failure_ != nullptr;
    lock.unlock();
    std::exception_ptr failure;
    // After a failure, blocks still leave the queue unwritten, so Drain and the destructor can
    // finish.
    if (!failed_before) {
      try {
        Write(block);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    block.Clear();
    lock.lock();
    writing_ = false;
    if (failure) {
      failure_ = failure;
    }
    if (spare_.size() < kWaitingBlocks) {
      spare_.push_back(std::move(block));
    }
    changed_.notify_all();
  }
}

void BlockWriter::Write(const LineBlock& block) {
  if (truncate_pending_) {
    truncate_pending_ = false;
    if (::ftruncate(fd_, 0) != 0) {
      posix::ThrowErrno("ftruncate");
    }
  }
  const std::string_view bytes = block.bytes;
  const std::vector<std::size_t>& ends = block.datagram_ends;
  const std::uint64_t written_before = written_.load(std::memory_order_relaxed);
  std::size_t whole = 0;  // datagrams of this block written whole
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t piece = std::min(piece_bytes_, bytes.size() - done);
    posix::WriteAll(fd_, bytes.substr(done, piece));
    done += piece;
    // With ends 10, 25, 25 and pieces of 20 bytes, the first piece completes one datagram and the
    // second the other two.
    while (whole < ends.size() && ends[whole] <= done) {
      ++whole;
    }
    written_.store(written_before + whole, std::memory_order_release);
  }
  // Also counts datagrams that added no lines to an empty block, where the loop never runs.
  written_.store(written_before + ends.size(), std::memory_order_release);
}

}  // namespace cli
