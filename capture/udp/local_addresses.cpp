/*
 * Lists the host's IPv4 addresses by walking the list getifaddrs builds, with the walk kept apart
 * from the system call so it can run on a list from elsewhere.
 */
#include "capture/udp/local_addresses.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "capture/ip_udp/ipv4_text.h"

namespace capture {

std::vector<std::string> IPv4AddressesOf(const ifaddrs* interfaces) {
  std::vector<std::string> addresses;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
      sockaddr_in address{};
      // Copied rather than cast, since ifa_addr is typed as the generic sockaddr.
      std::memcpy(&address, entry->ifa_addr, sizeof address);
      addresses.push_back(DottedQuad(address.sin_addr));
    }
  }
  return addresses;
}

std::vector<std::string> LocalIPv4Addresses() {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) {
    throw std::system_error(errno, std::system_category());
  }
  // Frees the list on return and also when building the strings throws.
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(interfaces, &::freeifaddrs);
  return IPv4AddressesOf(interfaces);
}

}  // namespace capture
