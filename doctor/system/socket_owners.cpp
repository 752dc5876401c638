/*
 * Finds which processes hold given sockets open, by walking /proc and reading the links in each
 * process's fd folder. The inode in a link's target is matched against the inodes asked for. A
 * folder or link that cannot be read adds nothing, and the search goes on with the next one.
 */
#include "doctor/system/socket_owners.h"

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "doctor/system/proc_reader.h"
#include "doctor/system/proc_text.h"

namespace doctor {
namespace {

// unique_ptr does not call its deleter on null, so a failed opendir never leads to closedir.
struct CloseDir {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirOwner = std::unique_ptr<DIR, CloseDir>;

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  const DirOwner dir(::opendir(folder.c_str()));
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    names.emplace_back(entry->d_name);
  }
  return names;
}

std::optional<std::string> LinkTarget(const std::string& path) {
  std::string target(256, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  // readlink does not say when it cuts a target short, so one that fills the whole buffer counts
  // as unreadable.
  if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

std::set<std::uint64_t> SocketInodesIn(const std::string& fd_folder) {
  std::set<std::uint64_t> inodes;
  // The names include "." and "..", which are no links: readlink fails on them and they drop out.
  for (const std::string& name : EntriesOf(fd_folder)) {
    if (const std::optional<std::string> target = LinkTarget(fd_folder + "/" + name)) {
      if (const std::optional<std::uint64_t> inode = SocketInodeOfLink(*target)) {
        inodes.insert(*inode);
      }
    }
  }
  return inodes;
}

std::string ProcessName(const std::string& pid_text) {
  std::string name = ReadProcText("/proc/" + pid_text + "/comm").value_or("");
  while (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return name.empty() ? "an unnamed program" : name;
}

}  // namespace

std::optional<std::uint64_t> SocketInodeOfLink(std::string_view link_target) {
  constexpr std::string_view kPrefix = "socket:[";
  if (!link_target.starts_with(kPrefix) || !link_target.ends_with(']')) {
    return std::nullopt;
  }
  // "socket:[12345]" has 14 characters; less 8 for the prefix and 1 for the bracket, 5 digits
  // remain. "socket:[]" leaves an empty text, which ParseNumber refuses.
  return ParseNumber<std::uint64_t>(
      link_target.substr(kPrefix.size(), link_target.size() - kPrefix.size() - 1));
}

std::map<std::uint64_t, SocketOwner> FindSocketOwners(const std::set<std::uint64_t>& inodes) {
  std::map<std::uint64_t, SocketOwner> owners;
  for (const std::string& entry : EntriesOf("/proc")) {
    // Once each inode has its owner the walk can stop; with no inodes asked for, it stops at the
    // first entry.
    if (owners.size() == inodes.size()) {
      break;
    }
    // Process folders are named by their number, so entries such as "self" or "net" fail to parse
    // and are skipped.
    const std::optional<pid_t> pid = ParseNumber<pid_t>(entry);
    if (!pid) {
      continue;
    }
    for (const std::uint64_t inode : SocketInodesIn("/proc/" + entry + "/fd")) {
      if (inodes.contains(inode) && !owners.contains(inode)) {
        owners[inode] = SocketOwner{.pid = *pid, .name = ProcessName(entry)};
      }
    }
  }
  return owners;
}

std::set<std::uint64_t> OwnSocketInodes() {
  return SocketInodesIn("/proc/self/fd");
}

}  // namespace doctor
