#include "settings/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <random>

#include "posix/posix_error.h"
#include "posix/retry_on_eintr.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"
#include "settings/write_target.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

constexpr int kTempNameAttempts = 16;

std::optional<struct stat> StatIfExists(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) == 0) {
    return status;
  }
  if (errno == ENOENT) {
    return std::nullopt;
  }
  posix::ThrowErrno("stat");
}

void RequireWritableRegularFile(const fs::path& file, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) {
    posix::ThrowErrno("open", S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  }
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
    posix::ThrowErrno("access");
  }
}

// Makes the rename itself durable. Best effort: some file systems refuse fsync on a directory,
// and by now the new contents are in place either way.
void SyncDirectory(const fs::path& directory) {
  const posix::UniqueFd fd(posix::RetryOnEintr(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (fd.Valid()) {
    ::fsync(fd.Get());
  }
}

// ".quorvex.ini.1f3a9c.tmp": hidden, and plainly not the settings file itself.
std::string TempName(const std::string& file_name, unsigned random_part) {
  std::array<char, 16> hex{};
  char* end = std::to_chars(hex.data(), hex.data() + hex.size(), random_part, 16).ptr;
  return "." + file_name + "." + std::string(hex.data(), end) + ".tmp";
}

// A new file beside the target that is removed again unless it was renamed over the target.
class TempFile {
 public:
  explicit TempFile(const fs::path& target) {
    std::random_device random;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      path_ = DirectoryOf(target) / TempName(target.filename().string(), random());
      // 0666 lets the umask decide, as for any newly created file.
      fd_ = posix::UniqueFd(posix::RetryOnEintr(
          [&] { return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
      if (fd_.Valid()) {
        return;
      }
      if (errno != EEXIST) {
        posix::ThrowErrno("open");
      }
    }
    posix::ThrowErrno("open", EEXIST);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!renamed_) {
      ::unlink(path_.c_str());
    }
  }

  void TakeAttributesOf(const struct stat& old_file) {
    // Owner first: changing it clears set-id bits, which the mode below restores. Only root may
    // give a file away, so a refusal is expected and leaves the writer as owner.
    if (old_file.st_uid != ::geteuid() || old_file.st_gid != ::getegid()) {
      if (::fchown(fd_.Get(), old_file.st_uid, old_file.st_gid) != 0) {
        // keep the writer as owner
      }
    }
    if (::fchmod(fd_.Get(), old_file.st_mode & 07777) != 0) {
      posix::ThrowErrno("fchmod");
    }
  }

  void WriteAndSync(std::string_view contents) {
    posix::WriteAll(fd_.Get(), contents);
    if (posix::RetryOnEintr([&] { return ::fsync(fd_.Get()); }) != 0) {
      posix::ThrowErrno("fsync");
    }
    fd_.Close();
  }

  void RenameOver(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      posix::ThrowErrno("rename");
    }
    renamed_ = true;
  }

 private:
  fs::path path_;
  posix::UniqueFd fd_;
  bool renamed_ = false;
};

}  // namespace

void ReplaceFileContents(const std::string& path, std::string_view contents) {
  const fs::path target = FinalTarget(path);
  const std::optional<struct stat> old_file = StatIfExists(target);
  if (old_file) {
    RequireWritableRegularFile(target, *old_file);
  }
  TempFile temp(target);
  if (old_file) {
    temp.TakeAttributesOf(*old_file);
  }
  temp.WriteAndSync(contents);
  temp.RenameOver(target);
  SyncDirectory(DirectoryOf(target));
}

}  // namespace settings
