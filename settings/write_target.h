#pragma once

#include <filesystem>

namespace settings {

// The folder a file lies in; "." for a bare name.
std::filesystem::path DirectoryOf(const std::filesystem::path& file);

// The path a write through `path` lands on, symlinks followed; a missing final target is fine, a
// write creates it. Throws std::system_error (ELOOP) for a loop of links.
std::filesystem::path FinalTarget(std::filesystem::path path);

}  // namespace settings
