/*
 * Runs a function in a forked child that has moved into a new network namespace, and hands its
 * text back through a pipe. The same pipe carries either the result or the error message; the
 * child's exit status tells the parent which one it is. The parent reads to the end of the pipe,
 * then reaps the child, then returns the text or throws.
 */
#include "tests/support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"

namespace test_support {
namespace {

void BringLoopbackUp() {
  const posix::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (!fd.Valid() || ::ioctl(fd.Get(), SIOCGIFFLAGS, &request) != 0) {
    posix::ThrowErrno("SIOCGIFFLAGS");
  }
  // Adds IFF_UP to the flags just read, so the interface's other flags are kept.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(fd.Get(), SIOCSIFFLAGS, &request) != 0) {
    posix::ThrowErrno("SIOCSIFFLAGS");
  }
}

[[noreturn]] void RunChild(const std::function<std::string()>& body, int output) {
  int status = 0;
  std::string text;
  try {
    if (::unshare(CLONE_NEWNET) != 0) {
      posix::ThrowErrno("unshare(CLONE_NEWNET)");
    }
    BringLoopbackUp();
    text = body();
  } catch (const std::exception& error) {
    text = error.what();
    status = 1;
  }
  try {
    posix::WriteAll(output, text);
  } catch (const std::exception&) {
    status = 1;
  }
  ::_exit(status);  // no exit handlers: they belong to the parent's test run
}

// A read error ends the loop like the end of the pipe does, returning what has arrived so far.
std::string ReadToEnd(int fd) {
  std::string text;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t count =
        posix::RetryOnEintr([&] { return ::read(fd, chunk.data(), chunk.size()); });
    if (count <= 0) {
      return text;
    }
    text.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

bool CanMakeNetworkNamespaces() {
  return ::geteuid() == 0;
}

std::string RunInPrivateNetwork(const std::function<std::string()>& body) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    posix::ThrowErrno("pipe2");
  }
  posix::UniqueFd read_end(ends[0]);
  posix::UniqueFd write_end(ends[1]);
  const pid_t pid = ::fork();
  if (pid < 0) {
    posix::ThrowErrno("fork");
  }
  if (pid == 0) {
    // The child needs just the write end, and RunChild leaves through _exit, so it never runs the
    // parent's code below.
    read_end.Reset();
    RunChild(body, write_end.Get());
  }
  write_end.Reset();
  // Reading comes before waitpid: a text larger than the pipe's buffer would block the child in
  // write, and it would never exit.
  const std::string text = ReadToEnd(read_end.Get());
  int status = 0;
  posix::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
  // A child killed by a signal fails the first test, a caught exception or failed write the
  // second.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("child in a private network failed: " + text);
  }
  return text;
}

}  // namespace test_support
