#pragma once

#include <optional>
#include <string>

namespace settings {

// Where the settings are read from and written to.
struct SettingsPlace {
  std::string read_path{};
  std::string write_path{};
  // Made with mode 0700, and its missing parents too, before writing; empty when the write goes
  // beside the executable, whose folder exists.
  std::string private_folder{};

  friend bool operator==(const SettingsPlace&, const SettingsPlace&) = default;
};

// "$XDG_CONFIG_HOME/kestrane-ambrel/quorvex.ini", or "$HOME/.config/kestrane-ambrel/quorvex.ini"
// when XDG_CONFIG_HOME is unset, empty or relative (the XDG rules ignore a relative one); nullopt
// when HOME is not an absolute path either. Null pointers stand for unset variables.
std::optional<std::string> PerUserSettingsPath(const char* xdg_config_home, const char* home);

// The file beside the executable when the user may write it, or, while it does not exist, its
// folder: a portable copy or a build folder keeps its settings with it. Otherwise the per-user
// file, read from the file beside the executable until the per-user one exists, so that an
// administrator's file gives the first values. Without a per-user path, beside the executable.
SettingsPlace ChooseSettingsPlace(const std::string& beside_executable,
                                  const std::optional<std::string>& per_user);

// ChooseSettingsPlace for this program: beside /proc/self/exe, XDG_CONFIG_HOME and HOME.
// Throws std::filesystem::filesystem_error when the executable's path cannot be read.
SettingsPlace FindSettingsPlace();

}  // namespace settings
