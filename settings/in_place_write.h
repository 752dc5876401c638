#pragma once

#include <string>
#include <string_view>

namespace settings {

// Gives the existing regular file at `path` new contents by writing into it: truncated, written
// in full, synced. Its permissions, owner and links stay as they are. For a writable file in a
// folder that is not, where no file can be made to rename over it. Not atomic: a write that
// fails midway leaves the file short. Never creates a file. Throws std::system_error.
void WriteFileInPlace(const std::string& path, std::string_view contents);

}  // namespace settings
