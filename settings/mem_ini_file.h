#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_error.h"

namespace settings {

// A settings file is a few lines; anything larger is not read at all, so that a wrong file
// cannot make the program hang or hold gigabytes.
inline constexpr std::size_t kMaxIniFileBytes = std::size_t{1} << 20;

// A profile-style INI file read once, when constructed: reads and writes work on that text, and
// UpdateFile writes every change in one atomic replacement. A file that is missing reads as
// empty; one that cannot be read, or is larger than kMaxIniFileBytes, reads as empty too but may
// not be written, or its other sections would be lost.
class TMemIniFile {
 public:
  explicit TMemIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t default_value) const;
  // Changes the text only; nothing reaches the disk before UpdateFile.
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  // Throws EIniFileException("Unable to write to <path>"); the file then holds its old contents,
  // or, where only an in-place write was possible, whatever that write left.
  void UpdateFile();

 private:
  std::string path_;
  std::optional<std::string> text_;  // nullopt: something is there that could not be read
};

}  // namespace settings
