#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace test_support {

// Puts /dev/null in the place of this process's IPv4 UDP socket bound to `port`: the next receive
// on that descriptor fails as on a socket that broke (ENOTSOCK). A wait already under way still
// holds the socket itself; a datagram sent to the port then wakes it. Returns false when the
// process holds no such socket.
inline bool BreakUdpSocket(std::uint16_t port) {
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (descriptors == nullptr) {
    return false;
  }
  int found = -1;
  for (const dirent* entry; found < 0 && (entry = ::readdir(descriptors)) != nullptr;) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (entry->d_name[0] != '.' &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_family == AF_INET && ntohs(local.sin_port) == port) {
      int type = 0;
      socklen_t type_length = sizeof type;
      if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_DGRAM) {
        found = fd;
      }
    }
  }
  ::closedir(descriptors);
  if (found < 0) {
    return false;
  }
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const bool replaced = null >= 0 && ::dup3(null, found, O_CLOEXEC) == found;
  if (null >= 0) {
    ::close(null);
  }
  return replaced;
}

}  // namespace test_support
