#pragma once

#include "cli/check/check_verdict.h"
#include "cli/command_line/options.h"

namespace cli {

// Listens until the check is settled or --within runs out (or SIGINT/SIGTERM comes), then judges
// what arrived. A port that cannot be bound gives UNKNOWN.
CheckVerdict RunCheck(const CheckOptions& options);

}  // namespace cli
