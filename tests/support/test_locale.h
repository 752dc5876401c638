#pragma once

#include <locale.h>

// A locale opened by name for a test; Installed() is false when the system does not have it.
class NamedLocale {
 public:
  explicit NamedLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, nullptr)) {}
  ~NamedLocale() {
    if (locale_ != nullptr) {
      freelocale(locale_);
    }
  }
  NamedLocale(const NamedLocale&) = delete;
  NamedLocale& operator=(const NamedLocale&) = delete;

  bool Installed() const { return locale_ != nullptr; }
  locale_t Get() const { return locale_; }

 private:
  locale_t locale_;
};

// Makes a locale the calling thread's own for the guard's lifetime, then restores the previous.
class UsingLocale {
 public:
  explicit UsingLocale(const NamedLocale& locale) : previous_(uselocale(locale.Get())) {}
  ~UsingLocale() { uselocale(previous_); }
  UsingLocale(const UsingLocale&) = delete;
  UsingLocale& operator=(const UsingLocale&) = delete;

 private:
  locale_t previous_;
};
