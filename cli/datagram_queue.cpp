#include "cli/datagram_queue.h"

#include <algorithm>

namespace cli {

DatagramQueue::DatagramQueue(std::size_t limit_bytes)
    : limit_bytes_(limit_bytes),
      capacity_((limit_bytes + kAlign - 1) / kAlign * kAlign + 2 * kLargestRecord),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}

void DatagramQueue::Push(const ReceivedDatagram& datagram) {
  pushed_.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_relaxed);  // only this thread writes it
  if (closed_.load(std::memory_order_acquire) || !WaitForRoom(head)) {
    return;
  }
  Write(datagram, head);
}

bool DatagramQueue::TryPush(const ReceivedDatagram& datagram) {
  pushed_.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  if (closed_.load(std::memory_order_acquire) ||
      head - tail_.load(std::memory_order_acquire) >= limit_bytes_) {
    return false;
  }
  Write(datagram, head);
  return true;
}

void DatagramQueue::Write(const ReceivedDatagram& datagram, std::uint64_t head) {
  const std::size_t size = std::min(datagram.bytes.size(), kLargestDatagram);
  std::size_t offset = static_cast<std::size_t>(head % capacity_);
  if (capacity_ - offset < RecordBytes(size)) {
    const Header wrap{.size = kWrap, .receive_time_ns = 0, .sender = {}};
    std::memcpy(ring_.get() + offset, &wrap, sizeof wrap);
    head += capacity_ - offset;
    offset = 0;
  }
  std::uint8_t* record = ring_.get() + offset;
  const Header header{.size = static_cast<std::uint32_t>(size),
                      .receive_time_ns = datagram.receive_time_ns,
                      .sender = datagram.sender};
  std::memcpy(record, &header, sizeof header);
  std::memcpy(record + sizeof header, datagram.bytes.data(), size);
  head_.store(head + RecordBytes(size), std::memory_order_seq_cst);
  if (taker_sleeping_.load(std::memory_order_seq_cst)) {
    WakeTaker();
  }
}

// Below the limit, the datagram and the unused end of the ring before it always fit: the ring
// holds two of the largest records beyond it.
bool DatagramQueue::WaitForRoom(std::uint64_t head) {
  if (head - tail_.load(std::memory_order_acquire) < limit_bytes_) {
    return true;
  }
  std::unique_lock lock(room_mutex_);
  pusher_sleeping_.store(true, std::memory_order_seq_cst);
  bool room = false;
  while (!(room = head - tail_.load(std::memory_order_seq_cst) < limit_bytes_) &&
         !closed_.load(std::memory_order_acquire)) {
    if (give_up_at_ == Clock::time_point::max()) {
      writable_.wait(lock);
    } else if (writable_.wait_until(lock, give_up_at_) == std::cv_status::timeout &&
               Clock::now() >= give_up_at_) {
      break;
    }
  }
  pusher_sleeping_.store(false, std::memory_order_relaxed);
  return room && !closed_.load(std::memory_order_acquire);
}

// Taking the mutex orders the notification after the taker's last look at head_, or before it:
// either way the taker does not sleep through the datagram.
void DatagramQueue::WakeTaker() {
  { const std::lock_guard lock(taker_mutex_); }
  readable_.notify_one();
}

void DatagramQueue::FreeUpTo(std::uint64_t position) {
  tail_.store(position, std::memory_order_seq_cst);
  if (pusher_sleeping_.load(std::memory_order_seq_cst)) {
    { const std::lock_guard lock(room_mutex_); }
    writable_.notify_one();
  }
}

bool DatagramQueue::Take(Batch& batch, Clock::time_point until) {
  if (batch.queue_ == this && !batch.Empty()) {
    FreeUpTo(batch.end_);
  }
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);  // only this thread writes it
  batch = Batch();
  batch.queue_ = this;
  batch.begin_ = tail;
  batch.end_ = tail;
  if (head_.load(std::memory_order_acquire) == tail && !closed_.load(std::memory_order_acquire)) {
    std::unique_lock lock(taker_mutex_);
    taker_sleeping_.store(true, std::memory_order_seq_cst);
    const auto ready = [&] {
      return closed_.load(std::memory_order_acquire) ||
             head_.load(std::memory_order_seq_cst) != tail;
    };
    bool woken = true;
    if (until == Clock::time_point::max()) {
      readable_.wait(lock, ready);
    } else {
      woken = readable_.wait_until(lock, until, ready);
    }
    taker_sleeping_.store(false, std::memory_order_relaxed);
    if (!woken) {
      return true;  // the time has come with nothing to take
    }
    // Woken by the first datagram of a burst: let the burst gather for a moment, so that one
    // wake-up serves many datagrams instead of each its own. Close ends the moment at once.
    readable_.wait_for(lock, kGatherTime, [this] { return closed_.load(); });
  }
  // Closed is read first: a datagram pushed before Close is then in head_ as well.
  const bool closed = closed_.load(std::memory_order_acquire);
  batch.end_ = head_.load(std::memory_order_acquire);
  return !batch.Empty() || !closed;
}

void DatagramQueue::GiveUpAt(Clock::time_point when) {
  {
    const std::lock_guard lock(room_mutex_);
    give_up_at_ = when;
  }
  writable_.notify_all();
}

void DatagramQueue::Close() {
  closed_.store(true, std::memory_order_seq_cst);
  { const std::lock_guard lock(taker_mutex_); }
  readable_.notify_all();
  { const std::lock_guard lock(room_mutex_); }
  writable_.notify_all();
}

}  // namespace cli
