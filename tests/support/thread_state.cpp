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

bool WaitsOnFutex(pid_t thread_id) {
  // "running", or the number of the system call the thread is blocked in and its arguments in
  // hex; a futex's are its address and its operation: "202 0x7f0c2c000b60 0x189 0x0 ...".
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

}  // namespace test_support
