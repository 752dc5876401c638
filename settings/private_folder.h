#pragma once

#include <string>

namespace settings {

// Makes the folder at the absolute `path` and each missing folder above it with mode 0700, as
// the XDG rules ask for a per-user configuration folder. Folders that exist are left as they
// are. Throws std::system_error when one cannot be made or something else stands in the way.
void MakePrivateFolders(const std::string& path);

}  // namespace settings
