/*
 * Turns the typed --forward targets into numeric addresses and refuses those that lead back to the
 * listening port. Each host is read as an address or else looked up, and an IPv4-mapped IPv6
 * result is reduced to plain IPv4, so that the loop check compares it in the same form as an
 * interface's IPv4 address. The loop check does no lookup of its own: it takes the destinations
 * and the local addresses as arguments.
 */
#include "cli/forward/forward_destination.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "posix/posix_error.h"

namespace cli {
namespace {

[[noreturn]] void Refuse(const ForwardTarget& target, const std::string& why) {
  throw std::runtime_error("--forward " + target.text + ": " + why);
}

// Any family but AF_INET is read as sockaddr_in6, so callers must pass one of these two. An IPv4
// address fills only the first 4 bytes.
IpAddress AddressOf(const sockaddr* address) {
  IpAddress ip;
  ip.family = address->sa_family;
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(ip.bytes.data(), &v4->sin_addr, sizeof v4->sin_addr);
  } else {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(ip.bytes.data(), &v6->sin6_addr, sizeof v6->sin6_addr);
  }
  return ip;
}

IpAddress Resolve(const ForwardTarget& target, bool names_to_ipv4) {
  if (const std::optional<IpAddress> address = IpAddress::FromText(target.host)) {
    return *address;
  }
  addrinfo hints{};
  hints.ai_family = names_to_ipv4 ? AF_INET : AF_UNSPEC;
  // Naming one socket type keeps the resolver from listing the same address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(target.host.c_str(), nullptr, &hints, &found);
  if (error != 0 || found == nullptr) {
    // EAI_SYSTEM says that the reason is in errno; the other codes have their own text.
    const std::string why = error == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(error);
    Refuse(target, "cannot resolve " + target.host + ": " + why);
  }
  // Frees the whole list on return, after AddressOf has copied the bytes out of it.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  return AddressOf(found->ai_addr);  // the resolver's order is the system's preference
}

// An IPv6 address that stands for an IPv4 one (::ffff:a.b.c.d) as that IPv4 address.
IpAddress Unmapped(const IpAddress& address) {
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (address.family != AF_INET6 || std::memcmp(address.bytes.data(), kMapped, 12) != 0) {
    return address;
  }
  IpAddress v4;
  v4.family = AF_INET;
  std::copy_n(address.bytes.begin() + 12, 4, v4.bytes.begin());
  return v4;
}

// Loopback and unspecified addresses reach this host whatever its interfaces say.
bool AlwaysThisHost(const IpAddress& address) {
  if (address.family == AF_INET) {
    return address.bytes[0] == 127 ||
           (address.bytes[0] | address.bytes[1] | address.bytes[2] | address.bytes[3]) == 0;
  }
  const bool leading_zeros = std::all_of(address.bytes.begin(), address.bytes.begin() + 15,
                                         [](std::uint8_t byte) { return byte == 0; });
  return leading_zeros && address.bytes[15] <= 1;  // :: and ::1
}

}  // namespace

std::string ForwardDestination::AddressText() const {
  const std::string text = address.Text();
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
  return (address.family == AF_INET6 ? "[" + text + "]" : text) + ":" + std::to_string(port);
}

std::vector<ForwardDestination> ResolveForwardTargets(std::span<const ForwardTarget> targets,
                                                      bool names_to_ipv4) {
  std::vector<ForwardDestination> destinations;
  for (const ForwardTarget& target : targets) {
    destinations.push_back(
        {Unmapped(Resolve(target, names_to_ipv4)), target.port, target.from, target.text});
  }
  return destinations;
}

void RefuseForwardLoops(std::span<const ForwardDestination> destinations, std::uint16_t listen_port,
                        std::span<const IpAddress> local_addresses) {
  for (const ForwardDestination& destination : destinations) {
    const bool this_host =
        AlwaysThisHost(destination.address) ||
        std::ranges::find(local_addresses, destination.address) != local_addresses.end();
    if (this_host && destination.port == listen_port) {
      throw std::runtime_error("--forward " + destination.typed + ": " + destination.AddressText() +
                               " is this host's port " + std::to_string(listen_port) +
                               ", which this listen receives on: the copies would come back");
    }
  }
}

std::vector<IpAddress> LocalIpAddresses() {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) {
    posix::ThrowErrno("getifaddrs");
  }
  const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(interfaces, &::freeifaddrs);
  std::vector<IpAddress> addresses;
  for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
    // An interface entry may have no address, and the list also holds link-layer entries, which
    // AddressOf would misread as IPv6.
    if (entry->ifa_addr != nullptr &&
        (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)) {
      addresses.push_back(AddressOf(entry->ifa_addr));
    }
  }
  return addresses;
}

}  // namespace cli
