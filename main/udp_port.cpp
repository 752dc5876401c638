/*
 * Converts a number to a UDP port, or throws with a readable message.
 */
#include "main/udp_port.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>

std::uint16_t UdpPortFromValue(double value) {
  // Fractions are cut first, so 65535.9 passes as 65535. NaN fails both comparisons and throws.
  const double whole = std::trunc(value);
  if (whole >= 0 && whole <= 65535) {
    return static_cast<std::uint16_t>(whole);
  }
  std::ostringstream message;
  message.imbue(std::locale::classic());  // no digit grouping, whatever the user's locale
  message << "Port " << std::fixed << std::setprecision(0) << whole
          << " is not a UDP port; use a number from 0 to 65535.";
  throw std::out_of_range(message.str());
}
