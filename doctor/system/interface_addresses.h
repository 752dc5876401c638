#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

struct ifaddrs;

namespace doctor {

// An IPv4 address of a network interface of this machine.
struct InterfaceAddress {
  std::string interface;
  in_addr address{};
  bool up = false;
};

// The IPv4 entries of a getifaddrs(3) list, in list order.
std::vector<InterfaceAddress> InterfaceAddressesOf(const ifaddrs* interfaces);

// This machine's IPv4 interface addresses. Throws std::system_error when the lookup fails.
std::vector<InterfaceAddress> ReadInterfaceAddresses();

}  // namespace doctor
