#pragma once

#include <optional>
#include <string>

namespace doctor {

// The whole text of a /proc or /sys file; nothing when it is missing or this user may not read
// it. A diagnosis goes on without the figure rather than stopping.
std::optional<std::string> ReadProcText(const std::string& path);

}  // namespace doctor
