// ambrel listen as a user runs it: real sockets on 127.0.0.1, exports from ambrel send.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <regex>

#include "posix/unique_fd.h"
#include "tests/cli/ambrel_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

// A named pipe that ambrel writes to and the test reads only when it chooses. The test holds it
// open for reading and writing, so ambrel's open never waits and its writes never fail.
class NamedPipe {
 public:
  explicit NamedPipe(std::string path) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    fd_.Reset(::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  }
  const std::string& Path() const { return path_; }
  // Bytes written and not yet read.
  int Waiting() const {
    int bytes = 0;
    ::ioctl(fd_.Get(), FIONREAD, &bytes);
    return bytes;
  }
  // Everything written and not yet read, waiting up to `timeout` for at least `lines` lines.
  std::string ReadLines(std::size_t lines, std::chrono::milliseconds timeout) {
    test_support::WaitUntil(
        [&] {
          char chunk[4096];
          for (ssize_t got = 0; (got = ::read(fd_.Get(), chunk, sizeof chunk)) > 0;) {
            read_.append(chunk, static_cast<std::size_t>(got));
          }
          return static_cast<std::size_t>(std::ranges::count(read_, '\n')) >= lines;
        },
        timeout);
    return read_;
  }

 private:
  std::string path_;
  posix::UniqueFd fd_;
  std::string read_;
};

const std::regex kPacketLine(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d,5,30,127\.0\.0\.1)");
const std::regex kFlowLine(
    R"((\d\d/\d\d/\d\d \d\d:\d\d:\d\d,){3}(\d+\.){3}\d+:\d+,(\d+\.){3}\d+:\d+,\d+\r)");

TEST(AmbrelListen, StopsAfterCountDatagramsWithTheWindowsPacketLines) {
  ListeningAmbrel listening = StartListening("listen", {"--count", "3"});
  ASSERT_TRUE(listening.process);
  SendExports(listening.port, 5);
  const test_support::ChildResult result = listening.process->Wait(20s);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0], "time,version,count,peer");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kPacketLine)) << lines[i];
  }
}

TEST(AmbrelListen, FlowViewWithCrLfIntoAFile) {
  test_support::TempDir dir;
  const std::string file = dir.File("flows.txt");
  ListeningAmbrel listening =
      StartListening("listen", {"--flows", "--crlf", "--count", "2", "--output", file});
  ASSERT_TRUE(listening.process);
  SendExports(listening.port, 2, {"--records", "3"});
  const test_support::ChildResult result = listening.process->Wait(20s);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> lines = Lines(test_support::ReadBytes(file));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "time,start,end,source,destination,size\r");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kFlowLine)) << lines[i];
  }
}

// Everything the listener has taken from the socket is written before the exit.
TEST(AmbrelListen, InterruptOrTerminateFlushesEverythingAndExitsZero) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
    ListeningAmbrel listening = StartListening("listen", {});
    ASSERT_TRUE(listening.process);
    SendExports(listening.port, 7);
    const std::uint16_t port = listening.port;
    ASSERT_TRUE(test_support::WaitUntil(
        [port] { return test_support::UdpReceiveQueueBytes(port) == 0u; }, 10s))
        << "ambrel did not read the datagrams";
    listening.process->Signal(signal_number);
    const test_support::ChildResult result = listening.process->Wait(20s);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(Lines(result.out).size(), 8u) << result.out;
  }
}

TEST(AmbrelListen, StopsWhenTheDurationHasPassed) {
  ListeningAmbrel listening = StartListening("listen", {"--duration", "0.3"});
  ASSERT_TRUE(listening.process);
  const test_support::ChildResult result = listening.process->Wait(20s);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "time,version,count,peer\n");
}

TEST(AmbrelListen, PortInUseOrUnwritableOutputFailWithStatusOne) {
  ListeningAmbrel holder = StartListening("listen", {});
  ASSERT_TRUE(holder.process);
  test_support::TempDir dir;
  const std::string kept = dir.File("yesterday.txt");
  test_support::WriteBytes(kept, "yesterday's lines\n");
  const test_support::ChildResult taken = RunAmbrel(
      {"listen", "--bind", "127.0.0.1", "--port", std::to_string(holder.port), "--output", kept});
  EXPECT_EQ(taken.exit_status, 1);
  EXPECT_EQ(taken.err, "ambrel: Could not bind socket. Address and port are already in use.\n");
  EXPECT_EQ(test_support::ReadBytes(kept), "yesterday's lines\n")
      << "a failed start keeps the file";

  const test_support::ChildResult unwritable =
      RunAmbrel({"listen", "--output", "/nonexistent-folder/lines.txt", "--duration", "0.1"});
  EXPECT_EQ(unwritable.exit_status, 1);
  EXPECT_EQ(unwritable.err,
            "ambrel: cannot write /nonexistent-folder/lines.txt: No such file or directory\n");
  holder.process->Signal(SIGTERM);
  EXPECT_EQ(holder.process->Wait(20s).exit_status, 0);
}

// A listener held still while a flood fills its socket: the kernel's drops are counted and named
// at the end, and every datagram that was read is printed.
TEST(AmbrelListen, DatagramsTheKernelDroppedAreReportedAtTheEnd) {
  test_support::TempDir dir;
  const std::string file = dir.File("packets.txt");  // a pipe nobody reads would stall it
  // A buffer every kernel grants in full, however it caps them.
  ListeningAmbrel listening = StartListening("listen", {"--output", file, "--buffer", "64K"});
  ASSERT_TRUE(listening.process);
  listening.process->Signal(SIGSTOP);
  SendExports(listening.port, 6000);  // about 9 MB, far more than the receive buffer holds
  listening.process->Signal(SIGCONT);
  const std::uint16_t port = listening.port;
  ASSERT_TRUE(test_support::WaitUntil(
      [port] { return test_support::UdpReceiveQueueBytes(port) == 0u; }, 10s))
      << "ambrel did not read the datagrams";
  listening.process->Signal(SIGTERM);
  const test_support::ChildResult result = listening.process->Wait(20s);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::smatch summary;
  ASSERT_TRUE(std::regex_match(
      result.err, summary,
      std::regex(
          R"(ambrel: (\d+) datagrams received, (\d+) dropped \(\2 by the kernel, 0 too long, )"
          R"(0 receive errors\)\n)")))
      << result.err;
  const std::uint64_t received = std::stoull(summary[1]);
  EXPECT_GT(std::stoull(summary[2]), 0u);
  EXPECT_EQ(Lines(test_support::ReadBytes(file)).size(), received + 1)
      << "every datagram read is printed";
}

// A full disk ends the capture with the system's reason, whether the listener thread's block
// write or the last flush finds it.
TEST(AmbrelListen, AFailedWriteEndsWithStatusOne) {
  for (const int datagrams : {3000, 2}) {
    SCOPED_TRACE(std::to_string(datagrams) + " datagrams");
    ListeningAmbrel listening =
        StartListening("listen", {"--output", "/dev/full", "--duration", "3"});
    ASSERT_TRUE(listening.process);
    // Not checked: once ambrel has stopped, the rest is refused.
    RunAmbrel({"send", "--to", "127.0.0.1:" + std::to_string(listening.port), "--count",
               std::to_string(datagrams), "--rate", "0"});
    const test_support::ChildResult result = listening.process->Wait(20s);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "ambrel: write: No space left on device\n");
  }
}

TEST(AmbrelListen, LinesReachAPipeSoonAfterTheirDatagram) {
  test_support::TempDir dir;
  for (const char* buffering : {"", "--line-buffered"}) {
    NamedPipe pipe(dir.File(std::string("lines") + buffering));
    std::vector<std::string> args = {"--output", pipe.Path()};
    if (*buffering != '\0') {
      args.emplace_back(buffering);
    }
    ListeningAmbrel listening = StartListening("listen", args);
    ASSERT_TRUE(listening.process);
    SendExports(listening.port, 1);
    // Long before a block of 64 KiB fills, and while ambrel keeps running.
    const std::vector<std::string> lines = Lines(pipe.ReadLines(2, 10s));
    ASSERT_EQ(lines.size(), 2u) << buffering;
    EXPECT_TRUE(std::regex_match(lines[1], kPacketLine)) << lines[1];
    listening.process->Signal(SIGTERM);
    EXPECT_EQ(listening.process->Wait(20s).exit_status, 0) << buffering;
  }
}

// A pipe nobody reads fills; with big datagrams the 16 MiB queue behind it fills as well, so the
// listener waits too, and what the socket still held then was never received.
TEST(AmbrelListen, ATerminateEndsItWhenNobodyReadsTheOutputAndCountsWhatWasLost) {
  struct Case {
    int sent;
    std::string records;
    bool socket_drained;  // every datagram sent was read before the signal
  };
  const Case cases[] = {{5000, "1", true}, {14000, "30", false}};  // 360 KB; 20 MB
  for (const Case& c : cases) {
    test_support::TempDir dir;
    NamedPipe pipe(dir.File("unread"));
    ListeningAmbrel listening = StartListening("listen", {"--output", pipe.Path()});
    ASSERT_TRUE(listening.process);
    const test_support::ChildResult sent =
        RunAmbrel({"send", "--to", "127.0.0.1:" + std::to_string(listening.port), "--count",
                   std::to_string(c.sent), "--records", c.records, "--rate", "20000"});
    ASSERT_EQ(sent.exit_status, 0) << sent.err;
    // Stuck: lines reach the pipe at least every 200 ms while it takes them, so a pipe that has
    // taken nothing for a second takes nothing more.
    const std::uint16_t port = listening.port;
    int last_waiting = -1;
    auto last_change = std::chrono::steady_clock::now();
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          if (const int waiting = pipe.Waiting(); waiting != last_waiting) {
            last_waiting = waiting;
            last_change = now;
          }
          return last_waiting > 0 && now - last_change >= 1s &&
                 (!c.socket_drained || test_support::UdpReceiveQueueBytes(port) == 0u);
        },
        20s));
    const auto signalled = std::chrono::steady_clock::now();
    listening.process->Signal(SIGTERM);
    const test_support::ChildResult ended = listening.process->Wait(20s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_LT(took, 5s) << "the output held the listener";
    EXPECT_EQ(ended.exit_status, 1);
    // Datagrams the kernel dropped were never received; the others are written or lost.
    std::smatch found;
    const std::regex kLost(
        R"((?:ambrel: (\d+) datagrams received, \d+ dropped \(.*\)\n)?)"
        R"(ambrel: ([0-9,]+) datagrams received but not written: the output did not take them\n)");
    ASSERT_TRUE(std::regex_match(ended.err, found, kLost)) << ended.err;
    const int received = found[1].matched ? std::stoi(found[1].str()) : c.sent;
    const int not_written = std::stoi(std::regex_replace(found[2].str(), std::regex(","), ""));
    // Lines that reached the pipe, besides the header; a datagram whose line was cut is lost.
    const std::string written = pipe.ReadLines(c.sent + 1, 0s);
    const int complete = static_cast<int>(std::ranges::count(written, '\n')) - 1;
    EXPECT_GT(not_written, c.sent / 2) << c.records;
    if (c.socket_drained) {
      EXPECT_EQ(not_written + complete, received) << "every datagram read is written or lost";
    } else {
      EXPECT_LE(not_written + complete, received);
    }
  }
}

}  // namespace
}  // namespace cli_test
