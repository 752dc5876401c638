#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace capture {

// Raised by activation when a binding cannot be bound. Every text starts with "Could not bind
// socket."; the second sentence names the cause the system gave.
class EIdCouldNotBindSocket : public std::runtime_error {
 public:
  explicit EIdCouldNotBindSocket(const std::string& message) : std::runtime_error(message) {}
};

// The text for a bind(2) of address (dotted quad) and port that failed with error_number.
// EACCES names the privilege only when the port lies below unprivileged_port_start (Linux's
// net.ipv4.ip_unprivileged_port_start); otherwise, a security module say, the system's text.
std::string BindFailureText(int error_number, const std::string& address, int port = 0,
                            std::optional<int> unprivileged_port_start = std::nullopt);

// net.ipv4.ip_unprivileged_port_start as /proc/sys tells it, or nothing when it cannot be read.
std::optional<int> ReadUnprivilegedPortStart();

}  // namespace capture
