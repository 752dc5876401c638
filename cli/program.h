#pragma once

#include <span>
#include <string>

#include "cli/command_line/exit_status.h"

namespace cli {

// The whole program for the arguments after its name: parses, runs the command, and turns every
// error into a message on standard error and an exit status. Never throws.
int RunProgram(std::span<const std::string> args) noexcept;

}  // namespace cli
