#pragma once

#include <stdexcept>
#include <string>

namespace capture {

// Raised by activation when a binding cannot be bound. Every text starts with "Could not bind
// socket."; the second sentence names the cause the system gave.
class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  explicit EIdCouldNotBindSocket(const std::string& message) : std::runtime_error(message) {}
};

// The text for a bind(2) that failed with error_number on address (dotted quad).
std::string BindFailureText(int error_number, const std::string& address);

}  // namespace capture
