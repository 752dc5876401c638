#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace posix {

// A word one thread sleeps on until another wakes it (futex(2)). Waking never waits: unlike a
// condition variable's mutex, it takes no lock the sleeping thread may hold, so a thread that
// must not be held up (one receiving datagrams) can wake another without depending on it.
// The sleeper reads the word, checks its condition, then sleeps while the word still holds what
// it read: a Wake after that read ends the sleep or prevents it.
class FutexWord {
 public:
  using Clock = std::chrono::steady_clock;

  std::uint32_t Load() const { return word_.load(std::memory_order_seq_cst); }
  // Sleeps while the word holds `seen`, until a Wake or `deadline` (max: none). May return
  // early: the caller checks its condition again.
  void SleepWhile(std::uint32_t seen, Clock::time_point deadline = Clock::time_point::max());
  // Changes the word and wakes every thread sleeping on it.
  void Wake();

 private:
  std::atomic<std::uint32_t> word_ = 0;
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
};

}  // namespace posix
