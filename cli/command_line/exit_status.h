#pragma once

namespace cli {

// Exit statuses besides the monitoring check's own.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command ran and failed
inline constexpr int kExitUsage = 2;    // the command line cannot be run

}  // namespace cli
