#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "posix/unique_fd.h"

namespace test_support {

// Another process, under a program name of the test's choosing, that holds a UDP port on
// 127.0.0.1 (chosen by the kernel) until this object is destroyed.
class PortHolderProcess {
 public:
  // name: at most 15 characters, as /proc/<pid>/comm keeps them.
  explicit PortHolderProcess(const std::string& name);
  ~PortHolderProcess();
  PortHolderProcess(const PortHolderProcess&) = delete;
  PortHolderProcess& operator=(const PortHolderProcess&) = delete;

  pid_t Pid() const { return pid_; }
  std::uint16_t Port() const { return port_; }

 private:
  posix::UniqueFd keep_alive_;  // the child exits when it reads the end of this pipe
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
