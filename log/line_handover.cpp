#include "log/line_handover.h"

#include <algorithm>
#include <iterator>
#include <utility>

LineHandover::LineHandover(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void LineHandover::SetWakeConsumer(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void LineHandover::Push(std::string_view line) {
  std::unique_lock lock(mutex_);
  producer_cv_.wait(lock, [this] { return pending_.size() < capacity_; });
  const bool was_empty = pending_.empty();
  pending_.emplace_back(line);
  if (!was_empty) {
    return;
  }
  // Only the first pending line needs a wake-up: the consumer takes all of them at once.
  consumer_cv_.notify_all();
  if (wake_) {
    wake_();
  }
}

void LineHandover::PushAll(std::vector<std::string>& lines) {
  if (lines.empty()) {
    return;
  }
  std::unique_lock lock(mutex_);
  // A batch may pass the capacity by its own size: it is one datagram's lines.
  producer_cv_.wait(lock, [this] { return pending_.size() < capacity_; });
  const bool was_empty = pending_.empty();
  pending_.insert(pending_.end(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
  lines.clear();  // keeps its capacity for the producer's next batch
  if (!was_empty) {
    return;
  }
  consumer_cv_.notify_all();
  if (wake_) {
    wake_();
  }
}

std::vector<std::string> LineHandover::TakeAll() {
  std::vector<std::string> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  producer_cv_.notify_all();
  return taken;
}

bool LineHandover::HasPending() const {
  const std::lock_guard lock(mutex_);
  return !pending_.empty();
}

void LineHandover::WaitForLinesOr(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  consumer_cv_.wait(lock, [&] { return !pending_.empty() || done(); });
}

void LineHandover::Notify() {
  // Taking the lock orders this call after a waiter's check of done(): the waiter is either
  // before its check (and sees the new state) or already waiting (and gets the notification).
  const std::lock_guard lock(mutex_);
  consumer_cv_.notify_all();
}

void LineHandover::ServeUntil(const std::function<bool()>& done,
                              const std::function<void()>& take_lines) {
  while (!done()) {
    take_lines();
    WaitForLinesOr(done);
  }
  take_lines();
}
