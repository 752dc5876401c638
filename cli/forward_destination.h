#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/address_prefix.h"
#include "cli/options.h"

namespace cli {

// A --forward destination once its host name is resolved: where copies go and which exporters'.
struct ForwardDestination {
  IpAddress address;
  std::uint16_t port = 0;
  std::optional<AddressPrefix> from;
  std::string typed;  // the option's text, for messages

  // "192.0.2.1:2055", "[2001:db8::1]:2055".
  std::string AddressText() const;
};

// Resolves each host once, now. With ipv4_only (copies that keep the exporter's IPv4 address),
// names resolve to IPv4 addresses and an IPv6 destination is refused. Throws std::runtime_error
// naming the option when a host cannot be resolved or is refused.
std::vector<ForwardDestination> ResolveForwardTargets(std::span<const ForwardTarget> targets,
                                                      bool ipv4_only);

// Throws std::runtime_error when a copy would come back to the port this listen receives on:
// the destination's port is that port and its address is one of this host's, a loopback address
// or the unspecified address.
void RefuseForwardLoops(std::span<const ForwardDestination> destinations, std::uint16_t listen_port,
                        std::span<const IpAddress> local_addresses);

// This host's interface addresses, IPv4 and IPv6. Throws std::system_error when they cannot be
// read.
std::vector<IpAddress> LocalIpAddresses();

}  // namespace cli
