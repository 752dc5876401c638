/*
 * Reads single numbers from /proc/sys and gives nothing when the file or its content does not fit.
 * Both readers go through ReadSysctl, which joins reading and parsing.
 */
#include "doctor/system/kernel_settings.h"

#include <string_view>

#include "doctor/system/proc_reader.h"
#include "doctor/system/proc_text.h"

namespace doctor {
namespace {

std::optional<std::uint64_t> ReadSysctl(const std::string& path) {
  const std::optional<std::string> text = ReadProcText(path);
  return text ? ParseSysctlNumber(*text) : std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> ParseSysctlNumber(const std::string& text) {
  std::string_view number(text);
  // Strips only the end of the text: "212992\n" becomes "212992" before parsing.
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) {
    number.remove_suffix(1);
  }
  return ParseNumber<std::uint64_t>(number);
}

std::optional<int> ReadRpFilter(const std::string& interface) {
  // The name becomes part of a path: no folder steps.
  if (interface.empty() || interface.find('/') != std::string::npos || interface == "." ||
      interface == "..") {
    return std::nullopt;
  }
  const std::optional<std::uint64_t> mode =
      ReadSysctl("/proc/sys/net/ipv4/conf/" + interface + "/rp_filter");
  // Modes above 2 are rejected, which also keeps the cast to int within range.
  if (!mode || *mode > 2) {
    return std::nullopt;
  }
  return static_cast<int>(*mode);
}

std::optional<std::uint64_t> ReadRmemMax() {
  return ReadSysctl("/proc/sys/net/core/rmem_max");
}

}  // namespace doctor
