#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace doctor {

// What a command printed on standard output.
struct CommandOutput {
  bool found = false;    // the program exists in one of the system's program folders
  bool success = false;  // it ran to the end within the time and exited with status 0
  std::string text;
};

// Runs program (a bare name such as "nft") from /usr/sbin, /sbin, /usr/bin or /bin with exactly
// these arguments: no shell and not the caller's PATH, so no argument and no PATH entry can
// change which program runs or what it is told. Standard input and error are /dev/null. A command
// still running after `limit`, or once `cancel_fd` (-1: none) becomes readable, is killed and
// counts as failed.
CommandOutput RunFixedCommand(const std::string& program, const std::vector<std::string>& arguments,
                              std::chrono::milliseconds limit, int cancel_fd = -1);

}  // namespace doctor
