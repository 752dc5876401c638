#pragma once

#include <optional>
#include <string>

namespace settings {

// The whole contents of the regular file at `path`, or nullopt when nothing is there (ENOENT).
// Throws std::system_error when something is there that cannot be read: a directory, a device,
// a file without read permission. Never blocks on a FIFO and never creates anything.
std::optional<std::string> ReadFileIfExists(const std::string& path);

}  // namespace settings
