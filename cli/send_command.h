#pragma once

#include <string>

#include "cli/command_line/options.h"

namespace cli {

// Sends the test exports; returns the summary line for standard output. Throws
// std::system_error when sending fails.
std::string RunSend(const SendOptions& options);

}  // namespace cli
