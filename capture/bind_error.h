#pragma once

#include <stdexcept>

namespace capture {

// Raised by activation when a binding cannot be bound, whatever the cause: port in use, address
// not on this host, address text not an IPv4 address, port outside 0..65535.
class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  EIdCouldNotBindSocket()
      : std::runtime_error("Could not bind socket. Address and port are already in use.") {}
};

}  // namespace capture
