/*
 * Runs a counted fake system call through RetryOnEintr and checks that it is called again after
 * EINTR only, with the last result handed back.
 */
#include "posix/retry_on_eintr.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A system call that fails `failures` times with `error` before it returns 7.
struct FailingCall {
  int failures = 0;
  int error = 0;
  int calls = 0;

  int operator()() {
    ++calls;
    if (calls <= failures) {
      errno = error;
      return -1;
    }
    return 7;
  }
};

TEST(RetryOnEintr, RetriesInterruptionsOnlyAndReturnsTheCallsResult) {
  struct Case {
    const char* name;
    int failures;
    int error;
    int expected_result;
    int expected_calls;
  };
  // Three interruptions and the success make four calls; EAGAIN ends after one.
  const Case cases[] = {
      {"not interrupted", 0, EINTR, 7, 1},
      {"interrupted three times", 3, EINTR, 7, 4},
      {"another error is returned at once", 1, EAGAIN, -1, 1},
  };
  for (const Case& c : cases) {
    FailingCall call{.failures = c.failures, .error = c.error};
    // The lambda refers to call itself, so the count can be read afterwards.
    EXPECT_EQ(posix::RetryOnEintr([&] { return call(); }), c.expected_result) << c.name;
    EXPECT_EQ(call.calls, c.expected_calls) << c.name;
    if (c.expected_result == -1) {
      // The caller still needs errno to learn why the call failed.
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
}

}  // namespace
