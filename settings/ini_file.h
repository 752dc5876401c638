#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace settings {

class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A profile-style INI file. Reading never creates the file nor reports an error. Every write
// replaces the whole file atomically, so a failed write never leaves a damaged file behind.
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
