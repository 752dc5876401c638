#pragma once

#include <sys/types.h>

#include <set>

namespace test_support {

// The kernel's id of the calling thread, as /proc/self/task names it.
pid_t ThisThreadId();

// The threads of this process now, from /proc/self/task. The sanitizers' helper thread, which
// starts with the first thread a program makes, is among them from the first call on.
std::set<pid_t> ThreadIds();

// Whether a thread of this process sleeps in a futex wait (a mutex, a condition variable or a
// futex word it waits on), as /proc/self/task/<id>/syscall shows it: not running, and not in a
// poll or a receive.
bool WaitsOnFutex(pid_t thread_id);

// Whether every thread of process `pid` (this one or a child) sleeps in a system call: none is
// running or ready to run. False once it has ended.
bool ProcessAsleep(pid_t pid);

}  // namespace test_support
