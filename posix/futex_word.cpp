#include "posix/futex_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace posix {
namespace {

// The kernel reads the word itself: the atomic holds nothing but the 32-bit value.
std::uint32_t* Address(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}

}  // namespace

void FutexWord::SleepWhile(std::uint32_t seen, Clock::time_point deadline) {
  // The steady clock is CLOCK_MONOTONIC, which FUTEX_WAIT_BITSET's absolute timeout counts in.
  timespec until{};
  if (deadline != Clock::time_point::max()) {
    const auto since_boot =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    until.tv_sec = static_cast<time_t>(since_boot.count() / 1'000'000'000);
    until.tv_nsec = static_cast<long>(since_boot.count() % 1'000'000'000);
  }
  // Any outcome will do (woken, the word already changed, the time come, a signal): the caller
  // looks at its condition again.
  ::syscall(SYS_futex, Address(word_), FUTEX_WAIT_BITSET_PRIVATE, seen,
            deadline == Clock::time_point::max() ? nullptr : &until, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void FutexWord::Wake() {
  word_.fetch_add(1, std::memory_order_seq_cst);
  ::syscall(SYS_futex, Address(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace posix
