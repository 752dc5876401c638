// ambrel listen as a user runs it: real sockets on 127.0.0.1, exports from ambrel send.

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;

const std::regex kPacketLine(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d,5,30,127\.0\.0\.1)");
const std::regex kFlowLine(
    R"((\d\d/\d\d/\d\d \d\d:\d\d:\d\d,){3}10\.0\.0\.\d+:\d+,198\.51\.100\.\d+:\d+,\d+\r)");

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

}  // namespace
}  // namespace cli_test
