/*
 * Runs a program with pipes on its three standard streams and gathers what it writes. The
 * constructor makes the pipes, forks and executes; Wait then feeds input_ and drains both outputs
 * in one poll loop, so that neither side blocks on a full pipe, and finally reaps the child. A
 * descriptor or pid set to -1 is finished with, which is how Wait and the destructor avoid closing
 * or reaping twice. RunChild does all of this in one call.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

extern char** environ;

namespace test_support {
namespace {

void Check(int result, const char* call) {
  if (result < 0) {
    throw std::system_error(errno, std::generic_category(), call);
  }
}

// The test's environment with `changes` applied, as NAME=value texts.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
  std::map<std::string, std::string> merged;
  auto add = [&](const std::string& entry) {
    const std::size_t equals = entry.find('=');
    // Keyed by name, so a later entry replaces an earlier one: a change "TZ=UTC" takes the place
    // of the inherited TZ. The changes must therefore be added after environ.
    merged[entry.substr(0, equals)] = entry;
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    add(*entry);
  }
  for (const std::string& entry : changes) {
    add(entry);
  }
  std::vector<std::string> result;
  for (const auto& [name, entry] : merged) {
    result.push_back(entry);
  }
  return result;
}

// The pointers refer into texts, which must outlive them and stay unmodified. execve needs the
// closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what is there; false at end of file.
bool ReadSome(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  // An interrupted or not yet ready read is not the end; any other error is treated like end of
  // file.
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment, std::string input)
    : input_(std::move(input)) {
  // Close-on-exec matters here: if the program inherited the write end of its own stdin pipe, it
  // would never see end of file there. The copies made by dup2 do not carry the flag.
  std::array<int, 2> in{}, out{}, err{};
  Check(::pipe2(in.data(), O_CLOEXEC), "pipe2");
  Check(::pipe2(out.data(), O_CLOEXEC), "pipe2");
  Check(::pipe2(err.data(), O_CLOEXEC), "pipe2");
  // The argument and environment arrays are built before fork, so the child allocates no memory
  // between fork and execve.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> arg_pointers = Pointers(args);
  std::vector<char*> env_pointers = Pointers(env);
  // A child that ends before taking all its input must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  pid_ = ::fork();
  Check(pid_, "fork");
  if (pid_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // the child gets the usual disposition back
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Only stdin becomes non-blocking, so a large input cannot stall Wait in write while the child
  // waits for its output to be read.
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
  ::fcntl(stdin_fd_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  for (const int fd : {stdin_fd_, stdout_fd_, stderr_fd_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::Signal(int signal_number) const {
  Check(::kill(pid_, signal_number), "kill");
}

ChildResult ChildProcess::Wait(std::chrono::milliseconds timeout) {
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t fed = 0;
  // With nothing to feed, closing at once gives the child end of file on its stdin.
  if (input_.empty()) {
    ::close(std::exchange(stdin_fd_, -1));
  }
  while (stdout_fd_ >= 0 || stderr_fd_ >= 0) {
    // poll ignores entries whose descriptor is -1 and leaves their revents at 0, so closed streams
    // need no special case.
    std::array<pollfd, 3> watched = {
        {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}, {stdin_fd_, POLLOUT, 0}}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(pid_, SIGKILL);
      break;
    }
    if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
        errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    // Any event counts, not just POLLIN: a hang-up must also lead to a read, which returns the
    // remaining bytes and then end of file.
    if (watched[0].revents != 0 && !ReadSome(stdout_fd_, result.out)) {
      ::close(std::exchange(stdout_fd_, -1));
    }
    if (watched[1].revents != 0 && !ReadSome(stderr_fd_, result.err)) {
      ::close(std::exchange(stderr_fd_, -1));
    }
    if (watched[2].revents != 0) {
      const ssize_t wrote = ::write(stdin_fd_, input_.data() + fed, input_.size() - fed);
      // A pipe may accept only part of the input; fed marks where the next write continues.
      fed += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
      if (wrote < 0 && errno != EAGAIN && errno != EINTR) {
        fed = input_.size();  // the child stopped reading
      }
      if (fed == input_.size()) {
        ::close(std::exchange(stdin_fd_, -1));
      }
    }
  }
  int status = 0;
  ::waitpid(std::exchange(pid_, -1), &status, 0);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                     const std::vector<std::string>& environment, std::string input) {
  ChildProcess child(argv, environment, std::move(input));
  return child.Wait(timeout);
}

}  // namespace test_support
