/*
 * Turns the errno of a failed bind into one message, and reads from /proc the port limit that
 * decides whether a permission error is put down to a missing privilege.
 */
#include "capture/udp/bind_error.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

namespace capture {
namespace {

std::string SystemText(int error_number) {
  return std::system_category().message(error_number) + ".";
}

std::string PrivilegeText(int port, int unprivileged_port_start) {
  return "Port " + std::to_string(port) +
         " needs root or the CAP_NET_BIND_SERVICE capability (unprivileged ports start at " +
         std::to_string(unprivileged_port_start) + ").";
}

}  // namespace

std::string BindFailureText(int error_number, const std::string& address, int port,
                            std::optional<int> unprivileged_port_start) {
  const std::string first = "Could not bind socket. ";
  switch (error_number) {
    case EADDRINUSE:
      return first + "Address and port are already in use.";
    case EACCES:
      // With a start of 1024, port 80 gets the privilege text and port 8080 the system's; an
      // unknown start also falls through to the system's.
      if (unprivileged_port_start && port < *unprivileged_port_start) {
        return first + PrivilegeText(port, *unprivileged_port_start);
      }
      return first + SystemText(error_number);
    case EADDRNOTAVAIL:
      return first + address + " is not an address of this machine.";
    default:
      return first + SystemText(error_number);
  }
}

std::optional<int> ReadUnprivilegedPortStart() {
  std::ifstream file("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  std::string text;
  if (!(file >> text)) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be a number that fits an int: "1024" gives 1024, while "1024x" stops early
  // and gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace capture
