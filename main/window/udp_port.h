#pragma once

#include <cstdint>

// The UDP port a capture binds for the port box's value. A value outside 0 to 65535 is refused
// with std::out_of_range ("Port <n> is not a UDP port; use a number from 0 to 65535."), never
// bound as some other port.
std::uint16_t UdpPortFromValue(std::int32_t value);
