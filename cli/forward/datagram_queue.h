#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "capture/listener/received_datagram.h"
#include "posix/futex_word.h"

namespace cli {

// Copies of received datagrams passed from one pushing thread to one taking thread, in order,
// through a ring allocated once: Push copies into it and publishes with an atomic store, so in
// steady state the pusher neither allocates nor takes a lock; it wakes a sleeping taker through a
// futex, which never makes it wait for the taker. The taker gets everything waiting at once.
// Bounded: the pusher waits while the datagrams waiting fill limit_bytes, which leaves the rest in
// the socket, where the kernel counts what it cannot hold. Nothing pushed is ever dropped, except
// after Close or the time GiveUpAt set.
class DatagramQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // What one Take handed over: views into the ring, valid until the next Take with this batch.
  class Batch {
   public:
    bool Empty() const { return begin_ == end_; }
    std::size_t Bytes() const { return static_cast<std::size_t>(end_ - begin_); }
    template <class Visit>
    void ForEach(Visit&& visit) const {
      for (std::uint64_t at = begin_; at != end_;) {
        at = queue_->VisitAt(at, visit);
      }
    }

   private:
    friend class DatagramQueue;
    const DatagramQueue* queue_ = nullptr;
    std::uint64_t begin_ = 0;  // ring positions, counted from the start without wrapping
    std::uint64_t end_ = 0;
  };

  explicit DatagramQueue(std::size_t limit_bytes);

  // The pushing thread. Waits while the waiting datagrams fill the limit (one datagram always
  // fits below it), but not past the time GiveUpAt set. After Close or that time, it drops the
  // datagram.
  void Push(const capture::ReceivedDatagram& datagram);
  // The pushing thread, as Push but never waiting: false, the datagram not kept, when the
  // waiting datagrams fill the limit or the queue is closed.
  bool TryPush(const capture::ReceivedDatagram& datagram);
  // The taking thread. Frees what `batch` held (a batch of this queue), then hands over
  // everything waiting, waiting until something waits, the queue is closed or `until` comes
  // (then `batch` may be empty). False once the queue is closed and empty.
  bool Take(Batch& batch, Clock::time_point until = Clock::time_point::max());
  // No more datagrams come; Take still hands over those waiting.
  void Close();
  // Push waits no later than `when`, also a Push waiting now.
  void GiveUpAt(Clock::time_point when);
  // Datagrams pushed so far, kept or dropped.
  std::uint64_t Pushed() const { return pushed_.load(std::memory_order_relaxed); }

 private:
  // Each datagram in the ring: this header, then its bytes, padded to kAlign.
  struct Header {
    std::uint32_t size;  // kWrap: the rest of the ring up to its end is unused
    std::int64_t receive_time_ns;
    netflow::ExporterAddress sender;
  };
  static constexpr std::size_t kAlign = 16;
  // The end of the ring may leave less room than a header, but always kAlign: a wrap mark is
  // the size word alone.
  static constexpr std::uint32_t kWrap = UINT32_MAX;
  static_assert(offsetof(Header, size) == 0 && sizeof(Header::size) <= kAlign);
  static constexpr std::size_t kLargestDatagram = 65'535;  // UDP's payload fits
  static constexpr std::size_t RecordBytes(std::size_t size) {
    return (sizeof(Header) + size + kAlign - 1) / kAlign * kAlign;
  }
  static constexpr std::size_t kLargestRecord =
      (sizeof(Header) + kLargestDatagram + kAlign - 1) / kAlign * kAlign;
  static constexpr std::chrono::microseconds kGatherTime{500};

  bool WaitForRoom(std::uint64_t head);
  void Write(const capture::ReceivedDatagram& datagram, std::uint64_t head);
  bool WaitForDatagrams(std::uint64_t tail, Clock::time_point until);
  void GatherBurst();
  void FreeUpTo(std::uint64_t position);

  // The datagram at ring position `at` to `visit` (a wrap mark visits nothing); returns the
  // position after it.
  template <class Visit>
  std::uint64_t VisitAt(std::uint64_t at, Visit& visit) const {
    const std::size_t offset = static_cast<std::size_t>(at % capacity_);
    const std::uint8_t* record = ring_.get() + offset;
    std::uint32_t size;
    std::memcpy(&size, record, sizeof size);
    if (size == kWrap) {
      return at + (capacity_ - offset);
    }
    Header header;
    std::memcpy(&header, record, sizeof header);
    const std::uint8_t* bytes = record + sizeof(Header);
    visit(capture::ReceivedDatagram{.bytes = std::span(bytes, header.size),
                                    .sender = header.sender,
                                    .receive_time_ns = header.receive_time_ns});
    return at + RecordBytes(header.size);
  }

  const std::size_t limit_bytes_;
  // Room beyond the limit for one datagram and the unused end of the ring before it.
  const std::size_t capacity_;
  const std::unique_ptr<std::uint8_t[]> ring_;

  std::atomic<std::uint64_t> head_ = 0;  // written up to here: the pusher's
  std::atomic<std::uint64_t> tail_ = 0;  // freed up to here: the taker's
  std::atomic<std::uint64_t> pushed_ = 0;
  std::atomic<bool> closed_ = false;

  // Only while a thread sleeps: the taker for datagrams, the pusher for room. Each flag says so
  // to the other thread, which then wakes it; Close and GiveUpAt wake both.
  posix::FutexWord datagrams_pushed_;
  std::atomic<bool> taker_sleeping_ = false;
  posix::FutexWord room_freed_;
  std::atomic<bool> pusher_sleeping_ = false;
  std::atomic<Clock::time_point> give_up_at_ = Clock::time_point::max();
};

}  // namespace cli
