#pragma once

#include <locale.h>

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "posix/locale_codec.h"

namespace netflow {

// The date and time texts of one locale's LC_TIME, read once. Immutable after construction, and
// it formats with its own copy of the locale, so threads may share it and a later setlocale does
// not reach it. Every text it gives is UTF-8, converted from the encoding of the locale's LC_TIME:
// the formats and names once, what Strftime writes on each call that needs it.
class LocaleTexts {
 public:
  // The locale in force for the calling thread.
  static std::shared_ptr<const LocaleTexts> OfCurrentLocale();

  const std::string& short_date_format() const { return short_date_format_; }  // D_FMT
  const std::string& long_time_format() const { return long_time_format_; }    // T_FMT
  const std::string& time_ampm_format() const { return time_ampm_format_; }    // what %r gives

  const std::string& am_pm(int hour) const { return am_pm_[hour < 12 ? 0 : 1]; }
  const std::string& weekday_abbreviation(int weekday) const { return weekday_abbr_[weekday]; }
  const std::string& weekday_name(int weekday) const { return weekday_name_[weekday]; }
  const std::string& month_abbreviation(int month) const { return month_abbr_[month - 1]; }
  const std::string& month_name(int month) const { return month_name_[month - 1]; }

  // What strftime gives in this locale for `conversion`, one conversion such as "%j".
  std::string Strftime(std::string_view conversion, const std::tm& value) const;

 private:
  struct LocaleFree {
    void operator()(locale_t locale) const { freelocale(locale); }
  };
  using OwnedLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree>;

  explicit LocaleTexts(OwnedLocale locale);
  std::string StrftimeInLocaleEncoding(std::string_view conversion, const std::tm& value) const;

  OwnedLocale locale_;
  posix::LocaleCodec codec_;
  std::string short_date_format_;
  std::string long_time_format_;
  std::string time_ampm_format_;
  std::array<std::string, 2> am_pm_;
  std::array<std::string, 7> weekday_abbr_;
  std::array<std::string, 7> weekday_name_;
  std::array<std::string, 12> month_abbr_;
  std::array<std::string, 12> month_name_;
};

}  // namespace netflow
