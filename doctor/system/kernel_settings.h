#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace doctor {

// net.ipv4.conf.<interface>.rp_filter: 0 off, 1 strict, 2 loose; nothing when it cannot be read
// or the name is not an interface name ("all" is one).
std::optional<int> ReadRpFilter(const std::string& interface);

// net.core.rmem_max: the largest receive buffer SO_RCVBUF grants without privilege.
std::optional<std::uint64_t> ReadRmemMax();

// A sysctl value: one number and a line end.
std::optional<std::uint64_t> ParseSysctlNumber(const std::string& text);

}  // namespace doctor
