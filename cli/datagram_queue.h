#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cli/received_datagram.h"

namespace cli {

// Copies of received datagrams passed from one thread to another, in order, in batches: the
// taker gets everything waiting at once, so a lock is taken once per batch on its side. Bounded:
// the pusher waits while the datagrams waiting fill limit_bytes, which leaves the rest in the
// socket, where the kernel counts what it cannot hold. Nothing pushed is ever dropped.
class DatagramQueue {
 public:
  using Clock = std::chrono::steady_clock;

  class Batch {
   public:
    void Append(const ReceivedDatagram& datagram);
    void Clear();
    bool Empty() const { return entries_.empty(); }
    std::size_t Bytes() const { return bytes_.size(); }
    // Views into the batch: valid until it is cleared or swapped.
    template <class Visit>
    void ForEach(Visit&& visit) const {
      for (const Entry& entry : entries_) {
        visit(DatagramOf(entry));
      }
    }

   private:
    struct Entry {
      std::size_t offset;  // the datagram's bytes, then the peer's text
      std::uint32_t size;
      std::uint16_t peer_port;
      std::uint8_t peer_size;
      std::int64_t receive_time_ns;
    };
    ReceivedDatagram DatagramOf(const Entry& entry) const;

    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
  };

  explicit DatagramQueue(std::size_t limit_bytes) : limit_bytes_(limit_bytes) {}

  // Waits while the waiting datagrams fill the limit (one datagram always fits in an empty
  // queue), but not past the time GiveUpAt set. After Close or that time, it drops the datagram.
  void Push(const ReceivedDatagram& datagram);
  // Swaps everything waiting into `batch` (cleared first), waiting until something waits, the
  // queue is closed or `until` comes (then `batch` may be empty). False once the queue is closed
  // and empty.
  bool Take(Batch& batch, Clock::time_point until = Clock::time_point::max());
  // No more datagrams come; Take still hands over those waiting.
  void Close();
  // Push waits no later than `when`, also a Push waiting now.
  void GiveUpAt(Clock::time_point when);
  // Datagrams pushed so far, kept or dropped.
  std::uint64_t Pushed();

 private:
  static constexpr std::size_t kGatherBytes = 64 * 1024;
  static constexpr std::chrono::microseconds kGatherTime{500};

  const std::size_t limit_bytes_;
  std::mutex mutex_;
  std::condition_variable readable_;
  std::condition_variable writable_;
  Batch waiting_;                                            // guarded by mutex_
  bool closed_ = false;                                      // guarded by mutex_
  Clock::time_point give_up_at_ = Clock::time_point::max();  // guarded by mutex_
  std::uint64_t pushed_ = 0;                                 // guarded by mutex_
};

}  // namespace cli
