/*
 * Produces real NetFlow exports for tests by running the installed softflowd over a generated
 * capture. The constructor puts that capture in a fresh temporary folder, ExportTo replays it from
 * there to a chosen port, and the destructor deletes the folder.
 */
#include "tests/support/softflowd_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "doctor/system/fixed_command.h"
#include "tests/support/softflowd_export.h"

namespace test_support {

using namespace std::chrono_literals;

bool SoftflowdRun::Available() {
  return ::access("/usr/sbin/softflowd", X_OK) == 0 &&
         ::access("/usr/sbin/softflowctl", X_OK) == 0 &&
         doctor::RunFixedCommand("python3", {"-c", "import scapy.all"}, 30s).success;
}

SoftflowdRun::SoftflowdRun() {
  std::string pattern = (std::filesystem::temp_directory_path() / "softflowd-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  folder_ = pattern;
  // A constructor that throws never gets its destructor run, so the folder must be removed here
  // before the exception travels on.
  try {
    MakeFlowCapture(folder_);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

SoftflowdRun::~SoftflowdRun() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void SoftflowdRun::ExportTo(std::uint16_t port, int version) const {
  RunSoftflowd(std::filesystem::path(folder_) / "flows.pcap", port, version, folder_);
}

}  // namespace test_support
