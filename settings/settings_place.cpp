#include "settings/settings_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "settings/settings_file.h"
#include "settings/write_target.h"

namespace settings {
namespace {

constexpr std::string_view kProgramFolder = "kestrane-ambrel";

bool IsAbsolutePath(const char* path) {
  return path != nullptr && path[0] == '/';
}

bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool MayWriteOrCreate(const std::string& file) {
  if (MayWrite(file)) {
    return true;
  }
  return errno == ENOENT &&
         ::faccessat(AT_FDCWD, DirectoryOf(file).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Something stands there, readable or not; only "nothing there" falls back to another file.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 || errno != ENOENT;
}

}  // namespace

std::optional<std::string> PerUserSettingsPath(const char* xdg_config_home, const char* home) {
  std::filesystem::path config;
  if (IsAbsolutePath(xdg_config_home)) {
    config = xdg_config_home;
  } else if (IsAbsolutePath(home)) {
    config = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return (config / kProgramFolder / kSettingsFileName).string();
}

SettingsPlace ChooseSettingsPlace(const std::string& beside_executable,
                                  const std::optional<std::string>& per_user) {
  if (!per_user || MayWriteOrCreate(beside_executable)) {
    return SettingsPlace{.read_path = beside_executable, .write_path = beside_executable};
  }
  return SettingsPlace{.read_path = Exists(*per_user) ? *per_user : beside_executable,
                       .write_path = *per_user,
                       .private_folder = DirectoryOf(*per_user).string()};
}

SettingsPlace FindSettingsPlace() {
  return ChooseSettingsPlace(
      SettingsFilePath(), PerUserSettingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
}

}  // namespace settings
