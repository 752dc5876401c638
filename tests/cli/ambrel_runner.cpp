/*
 * Runs the ambrel binary at KA_AMBREL_PATH as a child process, either to its end or as a listener
 * left running. A listener test starts the listener first, which returns only once the socket can
 * be seen, then sends datagrams to the returned port, and finally waits for the process or signals
 * it. Nothing is shared between calls: port and process travel in the returned struct, which owns
 * the child.
 */
#include "tests/cli/ambrel_runner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli_test {

using namespace std::chrono_literals;

test_support::ChildResult RunAmbrel(const std::vector<std::string>& args,
                                    const std::vector<std::string>& environment,
                                    std::string input) {
  std::vector<std::string> argv = {KA_AMBREL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunChild(argv, 20s, environment, std::move(input));
}

// After the script, sh takes the next word as $0 and the rest as "$@", so $0 is the ambrel path.
// The redirections are pasted into the script for the shell to parse, and exec puts ambrel in the
// shell's place, so the exit status is its own.
test_support::ChildResult RunAmbrelRedirected(const std::vector<std::string>& args,
                                              const std::string& redirections) {
  // The arguments stay "$@", never part of the script.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections,
                                   KA_AMBREL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::RunChild(argv, 20s, kFixedEnvironment);
}

ListeningAmbrel StartListening(const std::string& command, const std::vector<std::string>& args) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    ListeningAmbrel started;
    started.port = test_support::FreeUdpPort();
    std::vector<std::string> argv = {KA_AMBREL_PATH, command,  "--bind",
                                     "127.0.0.1",    "--port", std::to_string(started.port)};
    argv.insert(argv.end(), args.begin(), args.end());
    started.process = std::make_unique<test_support::ChildProcess>(argv, kFixedEnvironment);
    // Seen in the kernel's socket table: no probe bind that could itself take the port.
    const std::uint16_t port = started.port;
    if (test_support::WaitUntil(
            [port] { return test_support::UdpReceiveQueueBytes(port).has_value(); }, 10s)) {
      return started;
    }
    const test_support::ChildResult ended = started.process->Wait(5s);
    // Only a lost race for the port is worth another attempt; a different failure would just
    // repeat, so it is reported with ambrel's own message.
    if (ended.err.find("Could not bind socket") == std::string::npos) {
      ADD_FAILURE() << "ambrel " << command << " did not start listening: " << ended.err;
      return started;
    }
  }
  ADD_FAILURE() << "no free UDP port for ambrel " << command;
  // The empty result has a null process, which callers test before they use it.
  return {};
}

void SendExports(std::uint16_t port, int count, const std::vector<std::string>& more) {
  std::vector<std::string> args = {
      "send",   "--to", "127.0.0.1:" + std::to_string(port), "--count", std::to_string(count),
      "--rate", "0"};
  args.insert(args.end(), more.begin(), more.end());
  const test_support::ChildResult sent = RunAmbrel(args);
  ASSERT_EQ(sent.exit_status, 0) << sent.err;
  // The space after the number keeps "sent 5" from matching "sent 50".
  ASSERT_NE(sent.out.find("sent " + std::to_string(count) + " "), std::string::npos) << sent.out;
}

nf5::FlowRecord ExampleFlowRecord() {
  nf5::FlowRecord record;
  record.srcaddr = {10, 0, 0, 1};
  record.dstaddr = {10, 0, 0, 200};
  record.srcport = 1234;
  record.dstport = 80;
  record.dOctets = 5000;
  record.dPkts = 4;
  record.prot = 6;
  record.First = 50'000;
  record.Last = 55'000;
  return record;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline removes only "\n", so the "\r" of CRLF output stays for tests to check. "a\nb\n" gives
  // two lines, with no empty one at the end, and an empty text gives none.
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace cli_test
