#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

// How a child ended and what it wrote.
struct ChildResult {
  int exit_status = -1;  // -1 unless it exited
  int signal = 0;        // the signal that ended it, 0 if none
  bool timed_out = false;
  std::string out;
  std::string err;
};

// A program run as a child process with its own standard input, output and error pipes.
// `environment` entries ("NAME=value") are added to, or replace, the test's own environment.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv,
               const std::vector<std::string>& environment = {}, std::string input = {});
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }  // -1 once Wait has reaped it
  void Signal(int signal_number) const;
  // Feeds the input, collects the output until the child ends, and reaps it. A child still running
  // after `timeout` is killed with SIGKILL and reported as timed out.
  ChildResult Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string input_;
};

// Runs the child to its end (or the timeout) and returns what it did.
ChildResult RunChild(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20),
                     const std::vector<std::string>& environment = {}, std::string input = {});

}  // namespace test_support
