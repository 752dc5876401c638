#pragma once

#include <cstddef>
#include <cstdint>

// The fixed sizes and set ids of NetFlow v9 (RFC 3954) and IPFIX (RFC 7011) messages, named once
// for every reader of them.
namespace netflow {

inline constexpr std::size_t kV9HeaderSize = 20;
inline constexpr std::size_t kIpfixHeaderSize = 16;
inline constexpr std::size_t kSetHeaderSize = 4;  // set id and length

inline constexpr std::uint16_t kV9TemplateSet = 0;
inline constexpr std::uint16_t kV9OptionsTemplateSet = 1;
inline constexpr std::uint16_t kIpfixTemplateSet = 2;
inline constexpr std::uint16_t kIpfixOptionsTemplateSet = 3;
// Set ids from here on are data sets, and template ids start here.
inline constexpr std::uint16_t kMinDataSetId = 256;

}  // namespace netflow
