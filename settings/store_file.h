#pragma once

#include <string>
#include <string_view>

namespace settings {

// Gives the file at `path` new contents the safest way the folder allows: an atomic replacement
// (ReplaceFileContents) wherever a file can be made beside it, else, for an existing file in a
// folder the user may not write, a write in place (WriteFileInPlace). Symlinks are followed to
// the folder that counts. Throws std::system_error.
void StoreFileContents(const std::string& path, std::string_view contents);

}  // namespace settings
