/*
 * Lists the machine's IPv4 addresses by walking the linked list from getifaddrs. The walk is
 * separate from the system call, so it also works on a list built by hand.
 */
#include "doctor/system/interface_addresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "posix/posix_error.h"

namespace doctor {

std::vector<InterfaceAddress> InterfaceAddressesOf(const ifaddrs* interfaces) {
  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must come before the
    // family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    sockaddr_in address{};
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    addresses.push_back(InterfaceAddress{.interface = entry->ifa_name,
                                         .address = address.sin_addr,
                                         .up = (entry->ifa_flags & IFF_UP) != 0});
  }
  return addresses;
}

std::vector<InterfaceAddress> ReadInterfaceAddresses() {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) {
    posix::ThrowErrno("getifaddrs");
  }
  // Takes ownership only after success; the entries are copied out before the list is freed.
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(interfaces, &::freeifaddrs);
  return InterfaceAddressesOf(interfaces);
}

}  // namespace doctor
