#include "cli/forward/datagram_queue.h"

#include <algorithm>

namespace cli {

DatagramQueue::DatagramQueue(std::size_t limit_bytes)
    : limit_bytes_(limit_bytes),
      capacity_((limit_bytes + kAlign - 1) / kAlign * kAlign + 2 * kLargestRecord),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}

void DatagramQueue::Push(const capture::ReceivedDatagram& datagram) {
  pushed_.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_relaxed);  // only this thread writes it
  if (closed_.load(std::memory_order_acquire) || !WaitForRoom(head)) {
    return;
  }
  Write(datagram, head);
}

bool DatagramQueue::TryPush(const capture::ReceivedDatagram& datagram) {
  pushed_.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  if (closed_.load(std::memory_order_acquire) ||
      head - tail_.load(std::memory_order_acquire) >= limit_bytes_) {
    return false;
  }
  Write(datagram, head);
  return true;
}

void DatagramQueue::Write(const capture::ReceivedDatagram& datagram, std::uint64_t head) {
  const std::size_t size = std::min(datagram.bytes.size(), kLargestDatagram);
  std::size_t offset = static_cast<std::size_t>(head % capacity_);
  if (capacity_ - offset < RecordBytes(size)) {
    std::memcpy(ring_.get() + offset, &kWrap, sizeof kWrap);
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
    datagrams_pushed_.Wake();
  }
}

// Below the limit, the datagram and the unused end of the ring before it always fit: the ring
// holds two of the largest records beyond it. Each look at the condition follows a read of the
// word the other thread changes before it wakes this one: a wake-up after the look is not missed.
bool DatagramQueue::WaitForRoom(std::uint64_t head) {
  if (head - tail_.load(std::memory_order_acquire) < limit_bytes_) {
    return true;
  }
  pusher_sleeping_.store(true, std::memory_order_seq_cst);
  bool room = false;
  for (;;) {
    const std::uint32_t seen = room_freed_.Load();
    room = head - tail_.load(std::memory_order_seq_cst) < limit_bytes_;
    const Clock::time_point give_up_at = give_up_at_.load(std::memory_order_seq_cst);
    if (room || closed_.load(std::memory_order_seq_cst) ||
        (give_up_at != Clock::time_point::max() && Clock::now() >= give_up_at)) {
      break;
    }
    room_freed_.SleepWhile(seen, give_up_at);
  }
  pusher_sleeping_.store(false, std::memory_order_relaxed);
  return room && !closed_.load(std::memory_order_acquire);
}

// False when `until` came with nothing pushed beyond `tail`.
bool DatagramQueue::WaitForDatagrams(std::uint64_t tail, Clock::time_point until) {
  taker_sleeping_.store(true, std::memory_order_seq_cst);
  bool arrived = true;
  for (;;) {
    const std::uint32_t seen = datagrams_pushed_.Load();
    if (closed_.load(std::memory_order_seq_cst) || head_.load(std::memory_order_seq_cst) != tail) {
      break;
    }
    if (until != Clock::time_point::max() && Clock::now() >= until) {
      arrived = false;
      break;
    }
    datagrams_pushed_.SleepWhile(seen, until);
  }
  taker_sleeping_.store(false, std::memory_order_relaxed);
  return arrived;
}

// Woken by the first datagram of a burst: let the burst gather for a moment, so that one wake-up
// serves many datagrams instead of each its own. Close ends the moment at once.
void DatagramQueue::GatherBurst() {
  const Clock::time_point end = Clock::now() + kGatherTime;
  for (;;) {
    const std::uint32_t seen = datagrams_pushed_.Load();
    if (closed_.load(std::memory_order_seq_cst) || Clock::now() >= end) {
      return;
    }
    datagrams_pushed_.SleepWhile(seen, end);
  }
}

void DatagramQueue::FreeUpTo(std::uint64_t position) {
  tail_.store(position, std::memory_order_seq_cst);
  if (pusher_sleeping_.load(std::memory_order_seq_cst)) {
    room_freed_.Wake();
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
    if (!WaitForDatagrams(tail, until)) {
      return true;  // the time has come with nothing to take
    }
    GatherBurst();
  }
  // Closed is read first: a datagram pushed before Close is then in head_ as well.
  const bool closed = closed_.load(std::memory_order_acquire);
  batch.end_ = head_.load(std::memory_order_acquire);
  return !batch.Empty() || !closed;
}

void DatagramQueue::GiveUpAt(Clock::time_point when) {
  give_up_at_.store(when, std::memory_order_seq_cst);
  room_freed_.Wake();
}

void DatagramQueue::Close() {
  closed_.store(true, std::memory_order_seq_cst);
  datagrams_pushed_.Wake();
  room_freed_.Wake();
}

}  // namespace cli
