#pragma once

#include <span>
#include <string>

namespace cli {

// Exit statuses besides the monitoring check's own.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // the command line cannot be run

// The whole program for the arguments after its name: parses, runs the command, and turns every
// error into a message on standard error and an exit status. Never throws.
int RunProgram(std::span<const std::string> args) noexcept;

}  // namespace cli
