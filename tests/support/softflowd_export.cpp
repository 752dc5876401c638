/*
 * Produces real exporter output for tests: a Python script writes a packet capture and a CSV of
 * the flows in it, and softflowd replays the capture as NetFlow to a loopback port. Programs run
 * as child processes, each of which must be reaped once. Replay has to be pushed along by repeated
 * softflowctl calls until softflowd exits. The receiving socket is bound before softflowd starts
 * and drained after it ends, so no reader thread is needed.
 */
#include "tests/support/softflowd_export.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "capture/udp/udp_socket.h"

extern char** environ;

namespace test_support {
namespace {

// Together these bound the sleeping to 200 * 200 ms = 40 s; the time each softflowctl run takes
// comes on top.
constexpr int kMaxPokes = 200;
constexpr int kPokeIntervalMs = 200;
constexpr int kDrainMs = 300;  // for the first datagram; the rest are queued already

// Starts a program with its output sent to /dev/null; returns its pid.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    // The pointers refer to the strings in args, which outlive the call. The cast just meets the
    // interface's type: the strings are not modified.
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be a path. It returns its error number
  // rather than setting errno, hence the explicit code in the exception.
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(), "cannot start " + args[0]);
  }
  return pid;
}

// Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS. A signal arriving
// meanwhile restarts the wait.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "waitpid");
    }
  }
  return status;
}

// Does not block. When it returns true the child has been reaped, so the pid must not be waited
// for or signalled again.
bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Takes every datagram waiting, after waiting up to timeout_ms for the first.
void Receive(capture::UdpSocket& socket, int timeout_ms, std::vector<Bytes>& datagrams) {
  pollfd ready{.fd = socket.Fd(), .events = POLLIN, .revents = 0};
  // A timeout and a poll error both leave datagrams as it was, so the caller sees an empty list
  // rather than an exception.
  if (poll(&ready, 1, timeout_ms) <= 0) {
    return;
  }
  // Larger than the biggest UDP payload over IPv4, 65507 bytes, so one buffer fits any datagram
  // and is reused.
  Bytes buffer(65536);
  for (;;) {
    const capture::Reception got = socket.Receive(buffer);
    if (got.status == capture::Reception::Status::kQueueEmpty) {
      return;
    }
    // Any status other than these two is skipped, and the loop goes on until the queue is empty.
    if (got.status == capture::Reception::Status::kDatagram) {
      datagrams.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(got.size));
    }
  }
}

// Reads one flow a line, in the column order source, destination, both ports, protocol, packets,
// bytes. There is no header line or blank line allowance: a missing or non-numeric number makes
// std::stoul or std::stoull throw.
std::vector<CapturedFlow> ReadExpected(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  std::vector<CapturedFlow> flows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    CapturedFlow flow;
    std::string port_s, port_d, protocol, packets, bytes;
    std::getline(fields, flow.source, ',');
    std::getline(fields, flow.destination, ',');
    std::getline(fields, port_s, ',');
    std::getline(fields, port_d, ',');
    std::getline(fields, protocol, ',');
    std::getline(fields, packets, ',');
    std::getline(fields, bytes, ',');
    flow.source_port = static_cast<std::uint16_t>(std::stoul(port_s));
    flow.destination_port = static_cast<std::uint16_t>(std::stoul(port_d));
    flow.protocol = static_cast<std::uint8_t>(std::stoul(protocol));
    flow.packets = std::stoull(packets);
    flow.bytes = std::stoull(bytes);
    flows.push_back(flow);
  }
  // Sorting by the members in their declared order lets a test sort what it decoded and compare
  // the lists, whatever order the exporter used.
  std::sort(flows.begin(), flows.end());
  return flows;
}

}  // namespace

FlowCapture MakeFlowCapture(const std::filesystem::path& dir) {
  const FlowCapture capture{.pcap = dir / "flows.pcap", .flows = {}};
  const auto expected = dir / "flows.csv";
  const int status = Wait(Spawn({"/usr/bin/python3", KA_TEST_SUPPORT_DIR "/make_flow_capture.py",
                                 capture.pcap.string(), expected.string()}));
  // Checked before the CSV is read, since a failed script may have left it absent or incomplete.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("make_flow_capture.py failed (is python3-scapy installed?)");
  }
  return FlowCapture{.pcap = capture.pcap, .flows = ReadExpected(expected)};
}

void RunSoftflowd(const std::filesystem::path& pcap, std::uint16_t port, int version,
                  const std::filesystem::path& dir) {
  const std::string control = (dir / "softflowd.ctl").string();
  const pid_t softflowd = Spawn({"/usr/sbin/softflowd", "-d", "-r", pcap.string(), "-n",
                                 "127.0.0.1:" + std::to_string(port), "-v", std::to_string(version),
                                 "-p", (dir / "softflowd.pid").string(), "-c", control});
  // In -r mode softflowd waits on its control socket before each chunk of the file.
  for (int poke = 0; poke < kMaxPokes; ++poke) {
    // The exit status is ignored: an early poke can run before softflowd has made its control
    // socket, and the next round tries again.
    Wait(Spawn({"/usr/sbin/softflowctl", "-c", control, "statistics"}));
    if (Exited(softflowd)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPokeIntervalMs));
  }
  // SIGKILL cannot be caught, so the wait that follows will end, and softflowd is not left running
  // after the exception.
  kill(softflowd, SIGKILL);
  Wait(softflowd);
  throw std::runtime_error("softflowd did not finish replaying " + pcap.string());
}

std::vector<Bytes> ExportWithSoftflowd(const std::filesystem::path& pcap, int version,
                                       const std::filesystem::path& dir) {
  // Its buffer holds every export of a small capture, read once softflowd has ended.
  capture::UdpSocket socket = capture::UdpSocket::Bind("127.0.0.1", 0, 1 << 20);
  // The port was picked at binding, so it is known here, and datagrams queue in the socket while
  // this call blocks.
  RunSoftflowd(pcap, socket.Port(), version, dir);
  std::vector<Bytes> datagrams;
  Receive(socket, kDrainMs, datagrams);
  return datagrams;
}

}  // namespace test_support
