#include "tests/support/softflowd_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "health/fixed_command.h"
#include "posix/retry_on_eintr.h"

extern char** environ;

namespace test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char* kMakeCapture = R"(
import sys
from scapy.all import IP, TCP, UDP, Ether, wrpcap
packets = []
for i in range(3):
    packets.append(Ether() / IP(src="10.0.0.1", dst="10.0.0.2") / UDP(sport=5000 + i, dport=53) / b"query")
    packets.append(Ether() / IP(src="10.0.0.3", dst="10.0.0.4") / TCP(sport=40000 + i, dport=80, flags="S"))
for n, p in enumerate(packets):
    p.time = 1700000000 + n * 0.1
wrpcap(sys.argv[1], packets)
)";

pid_t Spawn(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // Its report at the end would only clutter the test's output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error("could not start " + arguments[0]);
  }
  return pid;
}

// softflowd 1.1.0 in -r mode waits on its control socket before each chunk of the capture: it
// reads on only when poked. True once it has exited with status 0.
bool PokeUntilExit(pid_t pid, const std::string& control) {
  for (int poke = 0; poke < 200; ++poke) {
    int status = 0;
    if (posix::RetryOnEintr([&] { return ::waitpid(pid, &status, WNOHANG); }) == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    health::RunFixedCommand("softflowctl", {"-c", control, "statistics"}, 2s);
    std::this_thread::sleep_for(200ms);
  }
  ::kill(pid, SIGKILL);
  posix::RetryOnEintr([&] { return ::waitpid(pid, nullptr, 0); });
  return false;
}

}  // namespace

bool SoftflowdRun::Available() {
  return ::access("/usr/sbin/softflowd", X_OK) == 0 &&
         ::access("/usr/sbin/softflowctl", X_OK) == 0 &&
         health::RunFixedCommand("python3", {"-c", "import scapy.all"}, 30s).success;
}

SoftflowdRun::SoftflowdRun() {
  std::string pattern = (std::filesystem::temp_directory_path() / "softflowd-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  folder_ = pattern;
  if (!health::RunFixedCommand("python3", {"-c", kMakeCapture, File("flows.pcap")}, 30s).success) {
    std::filesystem::remove_all(folder_);
    throw std::runtime_error("scapy could not write the capture");
  }
}

SoftflowdRun::~SoftflowdRun() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string SoftflowdRun::File(const std::string& name) const {
  return (std::filesystem::path(folder_) / name).string();
}

void SoftflowdRun::ExportTo(std::uint16_t port, int version) const {
  const std::string control = File("softflowd.ctl");
  const pid_t pid = Spawn({"/usr/sbin/softflowd", "-d", "-r", File("flows.pcap"), "-n",
                           "127.0.0.1:" + std::to_string(port), "-v", std::to_string(version), "-p",
                           File("softflowd.pid"), "-c", control});
  if (!PokeUntilExit(pid, control)) {
    throw std::runtime_error("softflowd did not finish its capture");
  }
}

}  // namespace test_support
