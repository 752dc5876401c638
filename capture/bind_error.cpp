/*
 * Turns the errno of a failed bind into a two-part message: three causes get their own wording,
 * and the rest take the system's text for the number.
 */
#include "capture/bind_error.h"

#include <cerrno>
#include <system_error>

namespace capture {

std::string BindFailureText(int error_number, const std::string& address) {
  const std::string first = "Could not bind socket. ";
  switch (error_number) {
    case EADDRINUSE:
      return first + "Address and port are already in use.";
    case EACCES:
      return first + "Ports below 1024 need administrator rights.";
    case EADDRNOTAVAIL:
      return first + address + " is not an address of this machine.";
    default:
      return first + std::system_category().message(error_number) + ".";
  }
}

}  // namespace capture
