#include "settings/store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "settings/in_place_write.h"
#include "settings/replace_file.h"
#include "settings/write_target.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

// Only a refusal on permission counts: a missing or read-only folder fails either way, and the
// replacement reports that.
bool FolderRefusesNewFiles(const fs::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

void StoreFileContents(const std::string& path, std::string_view contents) {
  const fs::path target = FinalTarget(path);
  if (FolderRefusesNewFiles(DirectoryOf(target)) && fs::exists(target)) {
    WriteFileInPlace(target.string(), contents);
  } else {
    ReplaceFileContents(path, contents);
  }
}

}  // namespace settings
