#include "settings/ini_file.h"

#include "settings/mem_ini_file.h"

namespace settings {

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t default_value) const {
  return TMemIniFile(path_).ReadInteger(section, key, default_value);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  TMemIniFile file(path_);
  file.WriteInteger(section, key, value);
  file.UpdateFile();
}

void TIniFile::UpdateFile() {
  // Nothing is held back: WriteInteger syncs the file before it returns.
}

}  // namespace settings
