#include "timetext/locale_texts.h"

#include <langinfo.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace netflow {
namespace {

constexpr std::size_t kLargestConversionText = 64 * 1024;

std::string LangInfo(nl_item item, locale_t locale) {
  const char* text = nl_langinfo_l(item, locale);
  return text != nullptr ? text : "";
}

// A date whose weekday and month are those asked for: Sunday 1 January 2023 plus `days`.
std::tm NameSample(int month, int days, int hour) {
  std::tm sample{};
  sample.tm_year = 2023 - 1900;
  sample.tm_mon = month;
  sample.tm_mday = 1 + days;
  sample.tm_wday = days;
  sample.tm_hour = hour;
  return sample;
}

}  // namespace

std::shared_ptr<const LocaleTexts> LocaleTexts::OfCurrentLocale() {
  OwnedLocale copy(duplocale(uselocale(static_cast<locale_t>(nullptr))));
  if (!copy) {
    throw std::system_error(errno, std::generic_category(), "cannot copy the current locale");
  }
  return std::shared_ptr<const LocaleTexts>(new LocaleTexts(std::move(copy)));
}

LocaleTexts::LocaleTexts(OwnedLocale locale)
    : locale_(std::move(locale)),
      // LC_TIME's own encoding: the texts are in it even where LC_CTYPE names another.
      codec_(LangInfo(_NL_TIME_CODESET, locale_.get())),
      short_date_format_(codec_.ToUtf8(LangInfo(D_FMT, locale_.get()))),
      long_time_format_(codec_.ToUtf8(LangInfo(T_FMT, locale_.get()))),
      time_ampm_format_(codec_.ToUtf8(LangInfo(T_FMT_AMPM, locale_.get()))) {
  if (time_ampm_format_.empty()) {
    time_ampm_format_ = "%I:%M:%S %p";  // what strftime's %r falls back to
  }
  // The names are taken from strftime itself, so they are exactly what it would write.
  am_pm_ = {Strftime("%p", NameSample(0, 0, 0)), Strftime("%p", NameSample(0, 0, 12))};
  for (int weekday = 0; weekday < 7; ++weekday) {
    weekday_abbr_[weekday] = Strftime("%a", NameSample(0, weekday, 0));
    weekday_name_[weekday] = Strftime("%A", NameSample(0, weekday, 0));
  }
  for (int month = 0; month < 12; ++month) {
    month_abbr_[month] = Strftime("%b", NameSample(month, 0, 0));
    month_name_[month] = Strftime("%B", NameSample(month, 0, 0));
  }
}

std::string LocaleTexts::Strftime(std::string_view conversion, const std::tm& value) const {
  std::string text = StrftimeInLocaleEncoding(conversion, value);
  // Most conversions give digits only: those need no conversion to UTF-8.
  if (codec_.PassesUnchanged() || posix::IsAscii(text)) {
    return text;
  }
  return codec_.ToUtf8(text);
}

std::string LocaleTexts::StrftimeInLocaleEncoding(std::string_view conversion,
                                                  const std::tm& value) const {
  // A leading sentinel makes the result non-empty, so a return of 0 can only mean "too small".
  std::string pattern = "x";
  pattern += conversion;
  char small[256];
  const std::size_t small_length =
      strftime_l(small, sizeof small, pattern.c_str(), &value, locale_.get());
  if (small_length > 0) {
    return std::string(small + 1, small_length - 1);
  }
  std::vector<char> buffer(4 * sizeof small);
  while (buffer.size() <= kLargestConversionText) {
    const std::size_t length =
        strftime_l(buffer.data(), buffer.size(), pattern.c_str(), &value, locale_.get());
    if (length > 0) {
      return std::string(buffer.data() + 1, length - 1);
    }
    buffer.resize(buffer.size() * 4);
  }
  throw std::length_error("date-time conversion text too long");
}

}  // namespace netflow
