/*
 * Starts a program with posix_spawn, sends its output to a file and later collects its wait
 * status; two free helpers read such a file and pick a loopback port. pid_ carries the state: it
 * is positive until the child is reaped and -1 afterwards, when status_ holds the result. Running,
 * WaitForExit and Stop can each do the reaping, so they may be called in any order.
 */
#include "tests/support/background_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

// Polls every 10 ms, and at least once even with a zero limit. An error other than EINTR, such as
// ECHILD, also counts as ended, and status then keeps its old value.
bool WaitFor(pid_t pid, int& status, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& output_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Duplicating the descriptor gives both streams one file offset, so neither overwrites the
  // other's text.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const int error = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::system_error(error, std::generic_category(), "posix_spawn " + argv.at(0));
  }
}

BackgroundProcess::~BackgroundProcess() {
  Stop();
}

bool BackgroundProcess::Running() {
  if (pid_ < 0) {
    return false;
  }
  if (waitpid(pid_, &status_, WNOHANG) == pid_) {
    // The kernel may reuse a reaped pid; forgetting it keeps Stop from signalling some other
    // process.
    pid_ = -1;
    return false;
  }
  return true;
}

bool BackgroundProcess::WaitForExit(std::chrono::milliseconds limit) {
  if (pid_ >= 0 && WaitFor(pid_, status_, limit)) {
    pid_ = -1;
  }
  return pid_ < 0;
}

int BackgroundProcess::Stop() {
  if (pid_ < 0) {
    return status_;
  }
  kill(pid_, SIGTERM);
  if (!WaitFor(pid_, status_, std::chrono::seconds(10))) {
    kill(pid_, SIGKILL);
    WaitFor(pid_, status_, std::chrono::seconds(10));
  }
  pid_ = -1;
  return status_;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int FreeLoopbackTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "socket");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still 0, so bind lets the kernel choose the port and getsockname reads it back.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // Saved first because close may change errno.
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), "bind 127.0.0.1:0");
  }
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace test_support
