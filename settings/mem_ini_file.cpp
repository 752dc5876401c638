#include "settings/mem_ini_file.h"

#include <system_error>
#include <utility>

#include "settings/ini_integer.h"
#include "settings/ini_text.h"
#include "settings/read_file.h"
#include "settings/store_file.h"

namespace settings {
namespace {

std::optional<std::string> LoadText(const std::string& path) {
  try {
    return ReadFileIfExists(path, kMaxIniFileBytes).value_or(std::string());
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

TMemIniFile::TMemIniFile(std::string path) : path_(std::move(path)), text_(LoadText(path_)) {}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t default_value) const {
  if (!text_) {
    return default_value;
  }
  const std::optional<std::string> value = FindIniValue(*text_, section, key);
  return value ? ParseIniInteger(*value).value_or(default_value) : default_value;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  if (text_) {
    text_ = WithIniValue(*text_, section, key, std::to_string(value));
  }
}

void TMemIniFile::UpdateFile() {
  if (!text_) {
    ThrowUnableToWrite(path_);
  }
  try {
    StoreFileContents(path_, *text_);
  } catch (const std::system_error&) {
    ThrowUnableToWrite(path_);
  }
}

}  // namespace settings
