#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "posix/unique_fd.h"

namespace settings_test {

// What the kernel reports about the files of one folder through inotify from construction on:
// how often a file was opened, or renamed into place. Events are queued as the system calls
// happen, so a count taken after a call includes everything that call did.
class FolderEvents {
 public:
  // Watches IN_OPEN and IN_MOVED_TO.
  explicit FolderEvents(const std::filesystem::path& folder);

  // Events so far whose mask has `kind` and that name `file`.
  int Count(std::uint32_t kind, std::string_view file);

 private:
  void ReadPending();

  posix::UniqueFd inotify_;
  std::vector<std::pair<std::uint32_t, std::string>> seen_;
};

}  // namespace settings_test
