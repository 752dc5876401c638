#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace doctor {

// A process that has a socket open.
struct SocketOwner {
  pid_t pid = 0;
  std::string name;  // /proc/<pid>/comm, without the line end
};

// The inode of a socket from the target of a /proc/<pid>/fd link, "socket:[12345]".
std::optional<std::uint64_t> SocketInodeOfLink(std::string_view link_target);

// The processes that have one of the sockets open, by inode; the first process found for each.
// Processes this user may not look into are passed over, so an inode may have no owner.
std::map<std::uint64_t, SocketOwner> FindSocketOwners(const std::set<std::uint64_t>& inodes);

// The inodes of the sockets this process has open.
std::set<std::uint64_t> OwnSocketInodes();

}  // namespace doctor
