#include "tests/support/thread_state.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace test_support {

pid_t ThisThreadId() {
  return ::gettid();
}

std::set<pid_t> ThreadIds() {
  // ThreadSanitizer starts a helper thread with the first thread a program makes: make one first.
  static const bool helpers_started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)helpers_started;
  std::set<pid_t> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return ids;
}

// A task's syscall file reads "running" while it runs or is ready to run (woken, waiting for a
// processor); else the number of the system call it sleeps in and the call's arguments in hex.
// For a futex, those are its address and its operation: "202 0x7f0c2c000b60 0x189 0x0 ...".
bool WaitsOnFutex(pid_t thread_id) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread_id) + "/syscall");
  long number = -1;
  std::string address;
  std::string operation;
  if (!(file >> number >> address >> operation) || number != SYS_futex) {
    return false;
  }
  const int command = static_cast<int>(std::stol(operation, nullptr, 16)) & FUTEX_CMD_MASK;
  return command == FUTEX_WAIT || command == FUTEX_WAIT_BITSET;
}

bool ProcessAsleep(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  if (error || tasks == std::filesystem::directory_iterator()) {
    return false;
  }
  for (const auto& task : tasks) {
    std::ifstream file(task.path() / "syscall");
    long number = -1;
    if (!(file >> number)) {
      return false;  // "running", or the thread ended meanwhile
    }
  }
  return true;
}

}  // namespace test_support
