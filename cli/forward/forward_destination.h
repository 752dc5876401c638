#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/command_line/address_prefix.h"
#include "cli/command_line/options.h"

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

// Resolves each host once, now. With names_to_ipv4 (copies that keep the exporter's address,
// whose exporters are IPv4 unless watched), names resolve to IPv4 addresses only; an address
// is taken as it is. Throws std::runtime_error naming the option when a host cannot be resolved.
std::vector<ForwardDestination> ResolveForwardTargets(std::span<const ForwardTarget> targets,
                                                      bool names_to_ipv4);

// Throws std::runtime_error when a copy would come back to the port this listen receives on:
// the destination's port is that port and its address is one of this host's, a loopback address
// or the unspecified address.
void RefuseForwardLoops(std::span<const ForwardDestination> destinations, std::uint16_t listen_port,
                        std::span<const IpAddress> local_addresses);

// This host's interface addresses, IPv4 and IPv6. Throws std::system_error when they cannot be
// read.
std::vector<IpAddress> LocalIpAddresses();

}  // namespace cli
