#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "settings/ini_error.h"

namespace settings {

// A profile-style INI file. Reading never creates the file nor reports an error. Every write
// reads the file afresh and writes it back at once, atomically where the folder allows it, so a
// failed write never leaves a damaged file behind there. See TMemIniFile for the rules.
class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}

  const std::string& FileName() const { return path_; }

  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t default_value) const;
  // Throws EIniFileException("Unable to write to <path>") on failure.
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void UpdateFile();  // flush: every write is already on disk when it returns

 private:
  std::string path_;
};

}  // namespace settings
