/*
 * Forks a child that binds a UDP port on loopback and holds it for as long as the parent object
 * lives. Two pipes join them: the child reports its port through the first, then blocks reading
 * the second, on which nothing is ever written. Closing the parent's write end of that second pipe
 * ends the read, and with it the child.
 */
#include "tests/support/port_holder_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/write_all.h"

namespace test_support {
namespace {

struct Pipe {
  posix::UniqueFd read;
  posix::UniqueFd write;
};

// O_CLOEXEC keeps these ends out of programs the test starts later; an inherited write end would
// hold off the end of file the child waits for.
Pipe MakePipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    posix::ThrowErrno("pipe2");
  }
  return {posix::UniqueFd(ends[0]), posix::UniqueFd(ends[1])};
}

// Binds 127.0.0.1:0 and returns the port, 0 on failure.
std::uint16_t BindLoopbackPort(int fd) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

[[noreturn]] void HoldPort(const std::string& name, Pipe& to_parent, Pipe& from_parent) {
  ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
  // The descriptor stays open on purpose: the port is held until the child exits and the kernel
  // closes it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const std::uint16_t port = fd >= 0 ? BindLoopbackPort(fd) : 0;
  try {
    posix::WriteAll(to_parent.write.Get(),
                    std::string_view(reinterpret_cast<const char*>(&port), sizeof port));
  } catch (const std::exception&) {
    ::_exit(1);
  }
  // The fork gave the child its own copy of this write end. While that stayed open, the read below
  // could never see the end of the pipe.
  from_parent.write.Reset();
  char byte = 0;
  posix::RetryOnEintr([&] { return ::read(from_parent.read.Get(), &byte, 1); });
  ::_exit(0);
}

}  // namespace

PortHolderProcess::PortHolderProcess(const std::string& name) {
  Pipe to_parent = MakePipe();
  Pipe from_parent = MakePipe();
  pid_ = ::fork();
  if (pid_ < 0) {
    posix::ThrowErrno("fork");
  }
  if (pid_ == 0) {
    HoldPort(name, to_parent, from_parent);
  }
  keep_alive_ = std::move(from_parent.write);
  // With the parent's copy closed, a child that dies before writing makes the read return 0
  // instead of blocking.
  to_parent.write.Reset();
  if (posix::RetryOnEintr([&] { return ::read(to_parent.read.Get(), &port_, sizeof port_); }) !=
          sizeof port_ ||
      port_ == 0) {
    throw std::runtime_error("the port holder could not bind a port");
  }
}

PortHolderProcess::~PortHolderProcess() {
  // The pipe must close before the wait, or child and parent would wait for each other. Waiting
  // also reaps the child, so no zombie is left.
  keep_alive_.Reset();
  int status = 0;
  posix::RetryOnEintr([&] { return ::waitpid(pid_, &status, 0); });
}

}  // namespace test_support
