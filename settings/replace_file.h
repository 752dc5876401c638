#pragma once

#include <string>
#include <string_view>

namespace settings {

// Gives the file at `path` new contents so that it holds either the old or the new bytes, never a
// mix: a temp file beside it is written in full and synced, then renamed over it. The old file's
// permission bits, and its owner where the system allows, carry over. A symlink is written
// through to its target and stays a symlink. A file that may not be written is refused, as an
// in-place write would be, and so is anything at the path that is not a regular file.
// Throws std::system_error; no temp file remains then.
void ReplaceFileContents(const std::string& path, std::string_view contents);

}  // namespace settings
