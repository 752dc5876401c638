#include "settings/ini_file.h"

#include <system_error>

#include "settings/ini_integer.h"
#include "settings/ini_text.h"
#include "settings/read_file.h"
#include "settings/replace_file.h"

namespace settings {

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t default_value) const {
  try {
    const std::optional<std::string> text = ReadFileIfExists(path_);
    if (!text) {
      return default_value;
    }
    const std::optional<std::string> value = FindIniValue(*text, section, key);
    return value ? ParseIniInteger(*value).value_or(default_value) : default_value;
  } catch (const std::system_error&) {
    return default_value;  // an unreadable file reads as a missing one
  }
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  try {
    // Only a missing file starts empty: one that exists but cannot be read must not be
    // replaced, or its other sections would be lost.
    const std::string old_text = ReadFileIfExists(path_).value_or(std::string());
    ReplaceFileContents(path_, WithIniValue(old_text, section, key, std::to_string(value)));
  } catch (const std::system_error&) {
    throw EIniFileException("Unable to write to " + path_);
  }
}

void TIniFile::UpdateFile() {
  // Nothing is held back: WriteInteger syncs the file before it returns.
}

}  // namespace settings
