#include "settings/write_target.h"

#include "posix/posix_error.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxSymlinkHops = 40;  // as the kernel's own limit

}  // namespace

fs::path DirectoryOf(const fs::path& file) {
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

fs::path FinalTarget(fs::path target) {
  for (int hops = 0; fs::is_symlink(fs::symlink_status(target)); ++hops) {
    if (hops == kMaxSymlinkHops) {
      posix::ThrowErrno("readlink", ELOOP);
    }
    // An absolute link replaces the path; a relative one is taken from the link's directory.
    target = DirectoryOf(target) / fs::read_symlink(target);
  }
  return target;
}

}  // namespace settings
