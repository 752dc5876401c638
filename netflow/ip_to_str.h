#pragma once

#include <cstdint>
#include <string>

namespace netflow {

// Dotted-quad text of an IPv4 address held with its first octet in the least significant byte,
// as an address field loaded unconverted from the wire is on a little-endian host.
std::string IPToStr(std::uint32_t address);
void AppendIPToStr(std::string& out, std::uint32_t address);

}  // namespace netflow
