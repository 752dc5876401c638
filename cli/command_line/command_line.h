#pragma once

#include <span>
#include <string>
#include <variant>

#include "cli/command_line/options.h"

namespace cli {

// Text asked for with --help or --version: goes to standard output, exit status 0.
struct InfoText {
  std::string text;
};

// A command line that cannot be run: the message says why, `command` names the command it was
// meant for (empty when none was recognised).
struct UsageError {
  std::string message;
  std::string command;
};

using ParsedCommandLine = std::variant<ListenOptions, ReadOptions, CheckOptions, SendOptions,
                                       DoctorOptions, InfoText, UsageError>;

// Parses the arguments after the program name. Pure: no output, no exit, no system calls;
// `local_ipv4_addresses` are the machine's addresses that --bind may name besides "0.0.0.0".
ParsedCommandLine ParseCommandLine(std::span<const std::string> args,
                                   std::span<const std::string> local_ipv4_addresses);

}  // namespace cli
