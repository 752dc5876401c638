#include "main/window/udp_port.h"

#include <stdexcept>
#include <string>

std::uint16_t UdpPortFromValue(std::int32_t value) {
  if (value >= 0 && value <= 65535) {
    return static_cast<std::uint16_t>(value);
  }
  // std::to_string groups no digits, whatever the user's locale.
  throw std::out_of_range("Port " + std::to_string(value) +
                          " is not a UDP port; use a number from 0 to 65535.");
}
