#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string_view>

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

// A test that cannot run for want of a locale skips on a developer's machine, but fails in CI
// (CI set), where the build makes every locale the tests use: there a skip would hide a fault.
// Use in place of GTEST_SKIP(), with the reason streamed after it.
#define SKIP_FOR_MISSING_LOCALE() \
  return GTEST_MESSAGE_AT_(__FILE__, __LINE__, MissingLocaleSummary(), MissingLocaleOutcome())

inline bool LocalesAreRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) != "" && std::string_view(ci) != "false" &&
         std::string_view(ci) != "0";
}

inline testing::TestPartResult::Type MissingLocaleOutcome() {
  return LocalesAreRequired() ? testing::TestPartResult::kFatalFailure
                              : testing::TestPartResult::kSkip;
}

inline const char* MissingLocaleSummary() {
  return LocalesAreRequired() ? "a locale that CI makes for the tests is missing" : "";
}
