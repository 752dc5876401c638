#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/scoped_environment.h"

// A fresh, private home folder under the temp folder for a whole test program: HOME and the XDG
// folders point into it while it lives, so that nothing the program or its toolkit stores per
// user (settings, dialog state, caches) lands in the real home. Removed with its contents.
class TemporaryHome {
 public:
  TemporaryHome()
      : path_(MakeFolder()),
        home_("HOME", path_.c_str()),
        config_("XDG_CONFIG_HOME", (path_ / ".config").c_str()),
        cache_("XDG_CACHE_HOME", (path_ / ".cache").c_str()),
        data_("XDG_DATA_HOME", (path_ / ".local/share").c_str()) {}
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

 private:
  static std::filesystem::path MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ka-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
  }

  std::filesystem::path path_;
  ScopedEnvironmentVariable home_;
  ScopedEnvironmentVariable config_;
  ScopedEnvironmentVariable cache_;
  ScopedEnvironmentVariable data_;
};
