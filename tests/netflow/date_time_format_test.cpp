#include "timetext/date_time_format.h"
#include "tests/support/test_locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace netflow {
namespace {

const LocalDateTime kExampleT = MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 250);

// What strftime writes for `format` at the naive value `ms`, laid out by gmtime_r.
std::string Strftime(const char* format, std::int64_t ms, locale_t locale) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[512];
  std::string pattern = "x";  // keeps an empty result apart from 0
  pattern += format;
  const std::size_t length = strftime_l(text, sizeof text, pattern.c_str(), &tm, locale);
  return std::string(text + 1, length - 1);
}

bool IsMidnight(std::int64_t ms) {
  const std::int64_t ms_of_day =
      ((ms % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay;
  return ms_of_day < 1000;
}

TEST(DateTimeFormatTest, WritesTheShortDateThenOneBlankThenTheLongTime) {
  const DateTimeFormat format("%d.%m.%Y", "%H:%M:%S");
  EXPECT_EQ(format.Format(kExampleT), "14.06.2024 10:15:30");
  std::string out = "time ";
  format.AppendTo(out, kExampleT);
  EXPECT_EQ(out, "time 14.06.2024 10:15:30");
}

TEST(DateTimeFormatTest, WritesTheDateAloneThroughoutTheFirstSecondOfTheDay) {
  const DateTimeFormat format("%d.%m.%Y", "%H:%M:%S");
  struct Case {
    LocalDateTime value;
    const char* text;
  };
  const Case cases[] = {
      {MakeLocalDateTime(2024, 6, 14), "14.06.2024"},
      {MakeLocalDateTime(2024, 6, 14, 0, 0, 0, 1), "14.06.2024"},
      {MakeLocalDateTime(2024, 6, 14, 0, 0, 0, 999), "14.06.2024"},
      {MakeLocalDateTime(2024, 6, 14, 0, 0, 1), "14.06.2024 00:00:01"},
      {MakeLocalDateTime(2024, 6, 14, 0, 1, 0), "14.06.2024 00:01:00"},
      {MakeLocalDateTime(2024, 6, 14, 12, 0, 0), "14.06.2024 12:00:00"},
      // Seconds are whole seconds: .999 never carries into the next second, minute or day.
      {MakeLocalDateTime(2024, 6, 14, 10, 15, 30, 999), "14.06.2024 10:15:30"},
      {MakeLocalDateTime(2024, 6, 14, 23, 59, 59, 999), "14.06.2024 23:59:59"},
      {MakeLocalDateTime(2024, 12, 31, 23, 59, 59, 999), "31.12.2024 23:59:59"},
      {LocalDateTime{-1}, "31.12.1969 23:59:59"},
      {LocalDateTime{-kMillisecondsPerDay}, "31.12.1969"},
      {MakeLocalDateTime(1900, 2, 28, 23), "28.02.1900 23:00:00"},
      {MakeLocalDateTime(2000, 2, 29, 0, 0, 0, 500), "29.02.2000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format.Format(c.value), c.text);
  }
}

TEST(DateTimeFormatTest, WritesTheFormatsOfCommonLocales) {
  // D_FMT and T_FMT of glibc's C, en_US and de_DE locales, with the C locale's AM/PM.
  struct Case {
    const char* locale;
    const char* short_date;
    const char* long_time;
    LocalDateTime value;
    const char* text;
  };
  const Case cases[] = {
      {"C", "%m/%d/%y", "%H:%M:%S", kExampleT, "06/14/24 10:15:30"},
      {"C", "%m/%d/%y", "%H:%M:%S", MakeLocalDateTime(2009, 1, 2, 3, 4, 5), "01/02/09 03:04:05"},
      {"en_US", "%m/%d/%Y", "%r", kExampleT, "06/14/2024 10:15:30 AM"},
      {"en_US", "%m/%d/%Y", "%r", MakeLocalDateTime(2024, 6, 14, 0, 30), "06/14/2024 12:30:00 AM"},
      {"en_US", "%m/%d/%Y", "%r", MakeLocalDateTime(2024, 6, 14, 12), "06/14/2024 12:00:00 PM"},
      {"en_US", "%m/%d/%Y", "%r", MakeLocalDateTime(2024, 6, 14, 23, 59, 59, 999),
       "06/14/2024 11:59:59 PM"},
      {"de_DE", "%d.%m.%Y", "%T", kExampleT, "14.06.2024 10:15:30"},
      {"de_DE", "%d.%m.%Y", "%T", MakeLocalDateTime(999, 1, 5, 6, 7, 8), "05.01.999 06:07:08"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(DateTimeFormat(c.short_date, c.long_time).Format(c.value), c.text);
  }
}

TEST(DateTimeFormatTest, TakesTheFormatsOfTheCurrentLocale) {
  // The tests run in the C locale: D_FMT "%m/%d/%y", T_FMT "%H:%M:%S".
  EXPECT_EQ(DateTimeFormat::FromCurrentLocale().Format(kExampleT), "06/14/24 10:15:30");
}

TEST(DateTimeFormatTest, TakesTheFormatsAndNamesOfInstalledLocales) {
  int tested = 0;
  for (const char* name : {"de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"}) {
    const NamedLocale named(name);
    if (!named.Installed()) {
      continue;
    }
    SCOPED_TRACE(name);
    const locale_t locale = named.Get();
    const UsingLocale using_it(named);
    const DateTimeFormat format = DateTimeFormat::FromCurrentLocale();
    const DateTimeFormat names("%a %A %b %B %p %x", "%r %X");
    const std::string date_format = nl_langinfo_l(D_FMT, locale);
    const std::string time_format = nl_langinfo_l(T_FMT, locale);
    for (const LocalDateTime value : {kExampleT, MakeLocalDateTime(2024, 1, 2, 13, 4, 5)}) {
      EXPECT_EQ(format.Format(value), Strftime(date_format.c_str(), value.ms, locale) + " " +
                                          Strftime(time_format.c_str(), value.ms, locale));
      EXPECT_EQ(names.Format(value), Strftime("%a %A %b %B %p %x", value.ms, locale) + " " +
                                         Strftime("%r %X", value.ms, locale));
    }
    ++tested;
  }
  if (tested == 0) {
    SKIP_FOR_MISSING_LOCALE() << "none of the sample locales is installed";
  }
}

// A locale whose names, formats and digits are not ASCII, in an 8-bit encoding, beside the same
// locale in UTF-8.
struct EightBitLocale {
  const char* name;
  const char* utf8_twin;
};

TEST(DateTimeFormatTest, WritesTheTextOfAnEightBitLocaleInUtf8) {
  const EightBitLocale locales[] = {
      {"de_DE.ISO-8859-1", "de_DE.UTF-8"},
      {"ru_RU.KOI8-R", "ru_RU.UTF-8"},  // genitive %B and nominative %OB month names
      {"ja_JP.EUC-JP", "ja_JP.UTF-8"},  // names in formats, era (%EY) and alternative digits (%Od)
  };
  for (const auto& [name, utf8_twin] : locales) {
    SCOPED_TRACE(name);
    const NamedLocale eight_bit(name);
    const NamedLocale utf8(utf8_twin);
    if (!eight_bit.Installed() || !utf8.Installed()) {
      SKIP_FOR_MISSING_LOCALE() << "the locales " << name << " and " << utf8_twin
                                << " are not both installed";
    }
    const locale_t twin = utf8.Get();
    const UsingLocale using_it(eight_bit);
    const DateTimeFormat format = DateTimeFormat::FromCurrentLocale();
    const DateTimeFormat names("%a %A %b %B %p %x", "%r %X %OB %EY %Od %Ex");
    const std::string date_format = nl_langinfo_l(D_FMT, twin);
    const std::string time_format = nl_langinfo_l(T_FMT, twin);
    for (const LocalDateTime value : {kExampleT, MakeLocalDateTime(2024, 3, 14, 15, 4, 5)}) {
      EXPECT_EQ(format.Format(value), Strftime(date_format.c_str(), value.ms, twin) + " " +
                                          Strftime(time_format.c_str(), value.ms, twin));
      EXPECT_EQ(names.Format(value), Strftime("%a %A %b %B %p %x", value.ms, twin) + " " +
                                         Strftime("%r %X %OB %EY %Od %Ex", value.ms, twin));
    }
  }
}

TEST(DateTimeFormatTest, WritesTheMonthNameOfALatin1LocaleInUtf8) {
  const NamedLocale latin1("de_DE.ISO-8859-1");
  if (!latin1.Installed()) {
    SKIP_FOR_MISSING_LOCALE() << "the locale de_DE.ISO-8859-1 is not installed";
  }
  const UsingLocale using_it(latin1);
  const DateTimeFormat format("%d. %B %Y", "%H:%M");
  EXPECT_EQ(format.Format(MakeLocalDateTime(2024, 3, 14, 15, 4, 5)), "14. M\xC3\xA4rz 2024 15:04");
}

TEST(DateTimeFormatTest, WritesWhatStrftimeWritesForEveryConversion) {
  const char* const formats[] = {
      // compiled into steps
      "%d",
      "%e",
      "%m",
      "%Y",
      "%y",
      "%H",
      "%I",
      "%M",
      "%S",
      "%p",
      "%a",
      "%A",
      "%b",
      "%h",
      "%B",
      "%%",
      "%n%t",
      "%T",
      "%D",
      "%R",
      "%F",
      "%r",
      "%x",
      "%X",
      "%A, %d. %B %Y",
      "Uhr %H.%M h",
      "\xC3\xA9t\xC3\xA9 %d",
      "",
      // handed to strftime one conversion at a time
      "%j",
      "%U",
      "%W",
      "%V",
      "%G",
      "%g",
      "%u",
      "%w",
      "%C",
      "%c",
      "%k",
      "%l",
      "%P",
      "%-d",
      "%_H",
      "%02e",
      "%10Y",
      "%^a",
      "%#b",
      "%Ey",
      "%EY",
      "%OH",
      "%Od",
      "%Q",
      "%",
      "%5",
      "%d%",
      "%H%-M%_S%%%e",
  };
  const NamedLocale c("C");
  ASSERT_TRUE(c.Installed());
  const locale_t c_locale = c.Get();
  std::mt19937_64 random(614);
  std::uniform_int_distribution<std::int64_t> any_ms(MakeLocalDateTime(-2000, 1, 1).ms,
                                                     MakeLocalDateTime(12000, 1, 1).ms);
  std::vector<std::int64_t> values = {0, -1, kExampleT.ms, MakeLocalDateTime(2024, 6, 14).ms,
                                      MakeLocalDateTime(0, 1, 1, 12).ms};
  for (int i = 0; i < 2000; ++i) {
    values.push_back(any_ms(random));
  }
  for (const char* text : formats) {
    SCOPED_TRACE(text);
    const DateTimeFormat format(text, text);
    for (const std::int64_t ms : values) {
      const std::string once = Strftime(text, ms, c_locale);
      const std::string expected = IsMidnight(ms) ? once : once + " " + once;
      ASSERT_EQ(format.Format(LocalDateTime{ms}), expected) << ms;
    }
  }
}

TEST(DateTimeFormatTest, CopiesFormatAlike) {
  const DateTimeFormat original("%a %d.%m.%Y", "%j %r");
  DateTimeFormat copy = original;
  const DateTimeFormat moved = std::move(copy);
  EXPECT_EQ(moved.Format(kExampleT), original.Format(kExampleT));
  EXPECT_EQ(original.Format(kExampleT), "Fri 14.06.2024 166 10:15:30 AM");
}

}  // namespace
}  // namespace netflow
