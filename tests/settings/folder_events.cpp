/*
 * Counts what happens to the files of one folder through inotify. The constructor opens a
 * non-blocking descriptor and adds one watch; a count first drains the queue into seen_, which
 * only grows, so totals run from construction.
 */
#include "folder_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace settings_test {
namespace {

[[noreturn]] void ThrowErrno(const char* call) {
  throw std::system_error(errno, std::generic_category(), call);
}

}  // namespace

FolderEvents::FolderEvents(const std::filesystem::path& folder)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (!inotify_.Valid()) {
    ThrowErrno("inotify_init1");
  }
  if (::inotify_add_watch(inotify_.Get(), folder.c_str(), IN_OPEN | IN_MOVED_TO) < 0) {
    ThrowErrno("inotify_add_watch");
  }
}

int FolderEvents::Count(std::uint32_t kind, std::string_view file) {
  ReadPending();
  return static_cast<int>(std::ranges::count_if(
      seen_, [&](const auto& event) { return (event.first & kind) != 0 && event.second == file; }));
}

void FolderEvents::ReadPending() {
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t count = ::read(inotify_.Get(), buffer.data(), buffer.size());
    if (count < 0) {
      // An empty queue on a non-blocking descriptor gives EAGAIN, the loop's normal way out.
      if (errno == EAGAIN) {
        return;
      }
      ThrowErrno("read");
    }
    for (ssize_t offset = 0; offset < count;) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + offset, sizeof event);
      const char* name = buffer.data() + offset + sizeof event;
      // The kernel pads a name with null bytes up to len, so the string ends at the first of them;
      // with len 0 no name follows the header.
      seen_.emplace_back(event.mask, event.len > 0 ? std::string(name) : std::string());
      offset += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace settings_test
