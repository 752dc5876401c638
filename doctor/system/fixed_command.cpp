#include "doctor/system/fixed_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"

extern char** environ;

namespace doctor {
namespace {

constexpr std::size_t kMostOutputBytes = 16 * 1024 * 1024;

std::optional<std::string> FindProgram(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) {
    return std::nullopt;  // a bare name only: no way out of the folders below
  }
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + program;
    if (::access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return std::nullopt;
}

struct Pipe {
  posix::UniqueFd read;
  posix::UniqueFd write;
};

std::optional<Pipe> MakePipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  return Pipe{posix::UniqueFd(ends[0]), posix::UniqueFd(ends[1])};
}

// The child's stdout becomes the pipe, stdin and stderr /dev/null.
std::optional<pid_t> Spawn(const std::string& path, const std::vector<std::string>& arguments,
                           int output) {
  std::vector<char*> argv;
  std::string name = path;
  argv.push_back(name.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A caller that takes SIGINT and SIGTERM through a signalfd blocks them; the child must not
  // inherit that, or Ctrl-C would not reach it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return std::nullopt;
  }
  return pid;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until fd is readable; false when the deadline or the cancel descriptor comes first.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline, int cancel_fd) {
  std::array<pollfd, 2> waiting = {{{.fd = fd, .events = POLLIN, .revents = 0},
                                    {.fd = cancel_fd, .events = POLLIN, .revents = 0}}};
  const int left = MillisecondsUntil(deadline);
  const int ready = posix::RetryOnEintr([&] { return ::poll(waiting.data(), 2, left); });
  return left > 0 && ready > 0 && waiting[1].revents == 0;
}

// Reads until the end of output; false when the time limit or a cancel came first.
bool ReadUntilEnd(int fd, std::chrono::steady_clock::time_point deadline, int cancel_fd,
                  std::string& text) {
  std::array<char, 4096> chunk{};
  for (;;) {
    if (!WaitReadable(fd, deadline, cancel_fd)) {
      return false;
    }
    const ssize_t count =
        posix::RetryOnEintr([&] { return ::read(fd, chunk.data(), chunk.size()); });
    if (count <= 0) {
      return count == 0;
    }
    if (text.size() < kMostOutputBytes) {
      text.append(chunk.data(), static_cast<std::size_t>(count));
    }
  }
}

// Waits for the exit until the deadline or a cancel (a program may close its output and run on),
// then kills.
bool ExitedWell(pid_t pid, std::chrono::steady_clock::time_point deadline, int cancel_fd) {
  constexpr int kCheckMs = 5;
  int status = 0;
  pid_t ended = 0;
  while ((ended = posix::RetryOnEintr([&] { return ::waitpid(pid, &status, WNOHANG); })) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd cancel{.fd = cancel_fd, .events = POLLIN, .revents = 0};
    if (::poll(&cancel, 1, kCheckMs) > 0) {
      break;
    }
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    posix::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    return false;
  }
  return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

CommandOutput RunFixedCommand(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit, int cancel_fd) {
  CommandOutput output;
  const std::optional<std::string> path = FindProgram(program);
  std::optional<Pipe> pipe = MakePipe();
  output.found = path.has_value();
  if (!path || !pipe) {
    return output;
  }
  const std::optional<pid_t> pid = Spawn(*path, arguments, pipe->write.Get());
  pipe->write.Reset();  // the child's copy alone keeps it open: its exit ends our read
  if (!pid) {
    return output;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const bool finished = ReadUntilEnd(pipe->read.Get(), deadline, cancel_fd, output.text);
  output.success =
      ExitedWell(*pid, finished ? deadline : std::chrono::steady_clock::now(), cancel_fd) &&
      finished;
  return output;
}

}  // namespace doctor
