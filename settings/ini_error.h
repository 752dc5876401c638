#pragma once

#include <stdexcept>
#include <string>

namespace settings {

class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one failure a settings write reports, whatever the system's reason was.
[[noreturn]] inline void ThrowUnableToWrite(const std::string& path) {
  throw EIniFileException("Unable to write to " + path);
}

}  // namespace settings
