#include "settings/settings_file.h"

#include <filesystem>
#include <system_error>

#include "settings/mem_ini_file.h"
#include "settings/private_folder.h"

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
  const TMemIniFile ini(path);
  return StoredChoices{.port = ini.ReadInteger(kSection, kPortKey, kDefaultPort),
                       .bind_index = ini.ReadInteger(kSection, kBindIndexKey, kDefaultBindIndex)};
}

void WriteStoredChoices(const std::string& path, const StoredChoices& choices) {
  TMemIniFile ini(path);
  ini.WriteInteger(kSection, kPortKey, choices.port);
  ini.WriteInteger(kSection, kBindIndexKey, choices.bind_index);
  ini.UpdateFile();
}

StoredChoices ReadStoredChoices(const SettingsPlace& place) {
  return ReadStoredChoices(place.read_path);
}

void WriteStoredChoices(const SettingsPlace& place, const StoredChoices& choices) {
  if (!place.private_folder.empty()) {
    try {
      MakePrivateFolders(place.private_folder);
    } catch (const std::system_error&) {
      ThrowUnableToWrite(place.write_path);
    }
  }
  WriteStoredChoices(place.write_path, choices);
}

}  // namespace settings
