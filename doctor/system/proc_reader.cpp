#include "doctor/system/proc_reader.h"

#include <system_error>

#include "settings/read_file.h"

namespace doctor {
namespace {

// /proc/net/udp of a busy host runs to a few MiB; more than this is no table we can use.
constexpr std::size_t kMostProcBytes = 64 * 1024 * 1024;

}  // namespace

std::optional<std::string> ReadProcText(const std::string& path) {
  try {
    return settings::ReadFileIfExists(path, kMostProcBytes);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace doctor
