#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tools/netflow_v5_writer.h"

namespace cli_test {

// The environment every run gets: the C locale's date-time texts and UTC, so lines are exact.
inline const std::vector<std::string> kFixedEnvironment = {"LC_ALL=C", "TZ=UTC"};

// Runs ambrel with these arguments to its end (20 s at most).
test_support::ChildResult RunAmbrel(const std::vector<std::string>& args,
                                    const std::vector<std::string>& environment = kFixedEnvironment,
                                    std::string input = {});

// Runs ambrel through /bin/sh with the shell's redirections after the arguments, e.g. "2>&-" or
// ">/dev/full" (20 s at most).
test_support::ChildResult RunAmbrelRedirected(const std::vector<std::string>& args,
                                              const std::string& redirections);

// An ambrel that listens (listen or check) on 127.0.0.1 and a port free a moment before.
struct ListeningAmbrel {
  std::unique_ptr<test_support::ChildProcess> process;
  std::uint16_t port = 0;
};

// Starts `ambrel COMMAND --bind 127.0.0.1 --port P ARGS...` and returns once its socket exists;
// picks another port when the chosen one was taken meanwhile.
ListeningAmbrel StartListening(const std::string& command, const std::vector<std::string>& args);

// Sends test exports to 127.0.0.1:port with `ambrel send`; fails the test unless it succeeds.
void SendExports(std::uint16_t port, int count, const std::vector<std::string>& more = {});

// 10.0.0.1:1234 -> 10.0.0.200:80 over TCP, 4 packets, 5000 bytes, seen from uptime 50 s to 55 s.
nf5::FlowRecord ExampleFlowRecord();

// The lines of a text, without their line ends ("\n").
std::vector<std::string> Lines(const std::string& text);

}  // namespace cli_test
