#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace doctor {

// What a firewall listing says about UDP datagrams to one local port, read without evaluating
// the rules: rules that drop or reject UDP to the port (or all UDP), and a drop by default
// (a chain policy or a final unconditional drop) that no rule for the port or for UDP escapes.
// Chains of the outgoing and forwarding paths are not read.
struct FirewallReading {
  std::vector<std::string> dropping_rules;  // as the listing writes them
  std::vector<std::string> default_drops;   // e.g. "chain INPUT policy DROP"
  bool accepts_port = false;                // some rule accepts UDP to the port, or all UDP
};

// `iptables-save` output.
FirewallReading ReadIptablesSave(std::string_view text, std::uint16_t port);

// `nft list ruleset` output (text form).
FirewallReading ReadNftRuleset(std::string_view text, std::uint16_t port);

// True when a port list such as "2055", "2000:3000", "53,2055" (iptables) or
// "{ 53, 2000-3000 }" (nft) holds port.
bool PortListHolds(std::string_view list, std::uint16_t port);

// Rules that drop, and default drops no accept rule escapes: what makes the check fail.
std::vector<std::string> Blockers(const FirewallReading& reading);

}  // namespace doctor
