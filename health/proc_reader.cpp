/*
 * Turns a read failure reported as std::system_error into an empty optional; other exceptions
 * still reach the caller.
 */
#include "health/proc_reader.h"

#include <system_error>

#include "settings/read_file.h"

namespace health {

std::optional<std::string> ReadProcText(const std::string& path) {
  try {
    return settings::ReadFileIfExists(path);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace health
