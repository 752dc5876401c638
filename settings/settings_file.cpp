#include "settings/settings_file.h"

#include <filesystem>

#include "settings/ini_file.h"

namespace settings {
namespace {

constexpr const char* kSection = "local";
constexpr const char* kPortKey = "port";
constexpr const char* kBindIndexKey = "bindip";

}  // namespace

std::string ExecutableDirectory() {
  // The running program's own path, so that neither the current directory nor a symlink used to
  // start the program decides where the settings live.
  std::string directory = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  if (!directory.ends_with('/')) {
    directory += '/';
  }
  return directory;
}

std::string SettingsFilePath() {
  return ExecutableDirectory() + kSettingsFileName;
}

StoredChoices ReadStoredChoices(const std::string& path) {
  const TIniFile ini(path);
  return StoredChoices{.port = ini.ReadInteger(kSection, kPortKey, kDefaultPort),
                       .bind_index = ini.ReadInteger(kSection, kBindIndexKey, kDefaultBindIndex)};
}

void WriteStoredChoices(const std::string& path, const StoredChoices& choices) {
  TIniFile ini(path);
  ini.WriteInteger(kSection, kPortKey, choices.port);
  ini.WriteInteger(kSection, kBindIndexKey, choices.bind_index);
  ini.UpdateFile();
}

}  // namespace settings
