#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_sink.h"

// Carries finished log lines from the listener thread to the user-interface thread, in order.
// A pushed line counts as appended: the log view takes every pending line before it paints,
// answers a read or handles user input. The queue is bounded; a producer waits while it is full,
// so a slow consumer slows the listener instead of growing memory without limit.
class LineHandover final : public netflow::LineSink {
 public:
  static constexpr std::size_t kDefaultCapacity = 1 << 18;

  explicit LineHandover(std::size_t capacity = kDefaultCapacity);  // a capacity of 0 counts as 1

  // Called on the producer's thread when the queue turns from empty to non-empty; the consumer
  // uses it to schedule a TakeAll() on its own thread. It runs under the queue's lock, so once
  // SetWakeConsumer() returns the previous callback is no longer running; it must not call back
  // into the handover.
  void SetWakeConsumer(std::function<void()> wake);

  void Push(std::string_view line) override;  // producer; waits while the queue is full
  // Producer: all lines under one lock, once the queue has room; empties `lines`.
  void PushAll(std::vector<std::string>& lines) override;
  std::vector<std::string> TakeAll();  // consumer; wakes waiting producers
  bool HasPending() const;

  // Consumer side of a stop: returns once lines are pending or done() is true. Notify() makes a
  // waiting consumer re-check done() (the listener calls it as its last action). done() is called
  // under the queue's lock and must not call back into the handover.
  void WaitForLinesOr(const std::function<bool()>& done);
  void Notify();
  // Consumer side of a stop: runs take_lines (which takes what is pending) until done() is true,
  // waiting for lines in between, and once more after, so a producer waiting for room is served
  // until it ends and no line of it is left behind.
  void ServeUntil(const std::function<bool()>& done, const std::function<void()>& take_lines);

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable producer_cv_;
  std::condition_variable consumer_cv_;
  std::vector<std::string> pending_;
  std::function<void()> wake_;
};
