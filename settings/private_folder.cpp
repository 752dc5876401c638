#include "settings/private_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "posix/posix_error.h"

namespace settings {

void MakePrivateFolders(const std::string& path) {
  std::filesystem::path folder;
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    folder /= part;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      posix::ThrowErrno("mkdir");
    }
  }
  if (!std::filesystem::is_directory(folder)) {
    posix::ThrowErrno("mkdir", ENOTDIR);
  }
}

}  // namespace settings
