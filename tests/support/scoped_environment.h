#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

// Sets an environment variable, or unsets it for a null value, while it lives; then restores it.
// Only for tests that start no threads reading the environment meanwhile.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) {
      previous_ = old;
    }
    Set(value);
  }
  ~ScopedEnvironmentVariable() { Set(previous_ ? previous_->c_str() : nullptr); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  void Set(const char* value) const {
    if (value != nullptr) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> previous_;
};
