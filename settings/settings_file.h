#pragma once

#include <cstdint>
#include <string>

namespace settings {

inline constexpr const char* kSettingsFileName = "quorvex.ini";
inline constexpr std::int32_t kDefaultPort = 2048;
inline constexpr std::int32_t kDefaultBindIndex = 0;

// The running executable's directory (from /proc/self/exe), with a trailing '/'.
std::string ExecutableDirectory();
// ExecutableDirectory() + "quorvex.ini".
std::string SettingsFilePath();

struct StoredChoices {
  std::int32_t port = kDefaultPort;
  std::int32_t bind_index = kDefaultBindIndex;  // index in the address list; -1: none selected
};

// Section "local", keys "port" and "bindip"; defaults when missing or unreadable.
StoredChoices ReadStoredChoices(const std::string& path);
// Writes "port" then "bindip"; throws EIniFileException, and then "bindip" is not attempted.
void WriteStoredChoices(const std::string& path, const StoredChoices& choices);

}  // namespace settings
