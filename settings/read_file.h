#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace settings {

// The whole contents of the regular file at `path`, or nullopt when nothing is there (ENOENT).
// Throws std::system_error when something is there that cannot be read: a directory, a device,
// a file without read permission, a file of more than `max_bytes` (EFBIG; no more than one byte
// past the limit is read). Never blocks on a FIFO and never creates anything.
std::optional<std::string> ReadFileIfExists(const std::string& path, std::size_t max_bytes);

}  // namespace settings
