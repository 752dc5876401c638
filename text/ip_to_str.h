#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace netflow {

// Dotted-quad text of an IPv4 address held with its first octet in the least significant byte,
// as an address field loaded unconverted from the wire is on a little-endian host.
std::string IPToStr(std::uint32_t address);
void AppendIPToStr(std::string& out, std::uint32_t address);
// The same into a buffer with room for kIPToStrMaxSize characters; returns the end of the text.
inline constexpr std::size_t kIPToStrMaxSize = 15;  // "255.255.255.255"
char* PutIPToStr(char* out, std::uint32_t address);
// The same for the four octets in the order they stand on the wire.
void AppendIPv4Text(std::string& out, std::span<const std::uint8_t, 4> octets);

}  // namespace netflow
