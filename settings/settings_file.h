#pragma once

#include <cstdint>
#include <string>

#include "settings/settings_place.h"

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

// Section "local", keys "port" and "bindip", from one read of the file; defaults when missing,
// unreadable or larger than kMaxIniFileBytes.
StoredChoices ReadStoredChoices(const std::string& path);
// Sets "port" then "bindip" (so a new file lists them in that order) and writes both at once.
// Throws EIniFileException("Unable to write to <path>"), and then neither is written (but see
// StoreFileContents for a file in a folder that is not writable).
void WriteStoredChoices(const std::string& path, const StoredChoices& choices);

// The same at a settings place: read from its read path; written to its write path, after its
// private folder is made, whose failure is reported as a failed write.
StoredChoices ReadStoredChoices(const SettingsPlace& place);
void WriteStoredChoices(const SettingsPlace& place, const StoredChoices& choices);

}  // namespace settings
