#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

// A program started by a test, with stdout and stderr going to a file. The destructor ends it
// (SIGTERM, then SIGKILL if it has not ended within a few seconds) and waits for it.
class BackgroundProcess {
 public:
  // Throws std::system_error when the program cannot be started.
  BackgroundProcess(const std::vector<std::string>& argv, const std::string& output_path);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Ends the program and returns its wait status; later calls return the same.
  int Stop();
  bool Running();
  // Waits up to `limit` for the program to end by itself; false if it is still running.
  bool WaitForExit(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// What a child wrote, for failure messages.
std::string ReadFileText(const std::string& path);

// A TCP port on 127.0.0.1 that was free a moment ago, for programs that cannot take port 0.
int FreeLoopbackTcpPort();

}  // namespace test_support
