#include "cli/datagram_queue.h"

#include <algorithm>
#include <utility>

namespace cli {

void DatagramQueue::Batch::Append(const ReceivedDatagram& datagram) {
  // Peers are addresses as text; longer text has no place here and is cut rather than trusted.
  const std::size_t peer_size = std::min<std::size_t>(datagram.peer.size(), UINT8_MAX);
  const std::size_t offset = bytes_.size();
  bytes_.insert(bytes_.end(), datagram.bytes.begin(), datagram.bytes.end());
  bytes_.insert(bytes_.end(), datagram.peer.begin(), datagram.peer.begin() + peer_size);
  entries_.push_back(Entry{.offset = offset,
                           .size = static_cast<std::uint32_t>(datagram.bytes.size()),
                           .peer_port = datagram.peer_port,
                           .peer_size = static_cast<std::uint8_t>(peer_size),
                           .receive_time_ns = datagram.receive_time_ns});
}

void DatagramQueue::Batch::Clear() {
  bytes_.clear();
  entries_.clear();
}

ReceivedDatagram DatagramQueue::Batch::DatagramOf(const Entry& entry) const {
  const std::uint8_t* start = bytes_.data() + entry.offset;
  return ReceivedDatagram{
      .bytes = std::span(start, entry.size),
      .peer = std::string_view(reinterpret_cast<const char*>(start + entry.size), entry.peer_size),
      .peer_port = entry.peer_port,
      .receive_time_ns = entry.receive_time_ns};
}

void DatagramQueue::Push(const ReceivedDatagram& datagram) {
  std::unique_lock lock(mutex_);
  ++pushed_;
  while (!closed_ && waiting_.Bytes() >= limit_bytes_) {
    if (give_up_at_ == Clock::time_point::max()) {
      writable_.wait(lock);
    } else if (writable_.wait_until(lock, give_up_at_) == std::cv_status::timeout &&
               Clock::now() >= give_up_at_) {
      return;
    }
  }
  if (closed_) {
    return;
  }
  const bool was_empty = waiting_.Empty();
  waiting_.Append(datagram);
  lock.unlock();
  if (was_empty) {  // the taker waits only for an empty queue to fill
    readable_.notify_one();
  }
}

bool DatagramQueue::Take(Batch& batch, Clock::time_point until) {
  batch.Clear();
  std::unique_lock lock(mutex_);
  if (waiting_.Empty() && !closed_) {
    const auto ready = [this] { return closed_ || !waiting_.Empty(); };
    if (until == Clock::time_point::max()) {
      readable_.wait(lock, ready);
    } else if (!readable_.wait_until(lock, until, ready)) {
      return true;  // the time has come with nothing to take
    }
    // Woken by the first datagram of a burst: let the burst gather for a moment, so that one
    // wake-up serves many datagrams instead of each its own. Close ends the moment at once.
    readable_.wait_for(lock, kGatherTime,
                       [this] { return closed_ || waiting_.Bytes() >= kGatherBytes; });
  }
  if (waiting_.Empty()) {
    return false;
  }
  std::swap(batch, waiting_);  // both keep their storage from round to round
  lock.unlock();
  writable_.notify_one();
  return true;
}

void DatagramQueue::GiveUpAt(Clock::time_point when) {
  {
    const std::lock_guard lock(mutex_);
    give_up_at_ = when;
  }
  writable_.notify_all();
}

std::uint64_t DatagramQueue::Pushed() {
  const std::lock_guard lock(mutex_);
  return pushed_;
}

void DatagramQueue::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  readable_.notify_all();
  writable_.notify_all();
}

}  // namespace cli
