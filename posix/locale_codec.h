#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace posix {

// True when every byte is below 0x80: text that reads the same in every locale's encoding.
bool IsAscii(std::string_view text) noexcept;

// Converts text between a locale's 8-bit encoding (its codeset, such as "ISO-8859-1" or
// "KOI8-R") and UTF-8, the program's own encoding. UTF-8 and the C locale's "ANSI_X3.4-1968" pass
// unchanged: plain C is taken as UTF-8, as Qt and Python take it, so nothing the user typed is
// lost. A character the target cannot hold, or input that is not valid in its encoding, becomes
// "?" in the locale's encoding and U+FFFD in UTF-8: a conversion never drops the rest or stops.
// Immutable, and each conversion opens its own iconv descriptor, so threads may share one codec.
class LocaleCodec {
 public:
  // `encoding` as nl_langinfo names it.
  explicit LocaleCodec(std::string encoding);
  // The encoding of the LC_CTYPE of `locale`.
  static LocaleCodec OfLocale(locale_t locale);
  // The encoding of the LC_CTYPE in force for the calling thread.
  static LocaleCodec OfCurrentLocale();

  const std::string& encoding() const noexcept { return encoding_; }
  // True when both conversions give back what they are given.
  bool PassesUnchanged() const noexcept { return passes_unchanged_; }

  // Both throw std::system_error naming "iconv_open" when the system cannot convert the encoding.
  std::string ToUtf8(std::string_view text) const;
  std::string FromUtf8(std::string_view utf8) const;
  // The same, handing `utf8` itself back when it needs no conversion: a log of millions of lines
  // is not copied.
  std::string FromUtf8(std::string&& utf8) const;
  // A C string would fit both of the above equally well.
  std::string FromUtf8(const char* utf8) const { return FromUtf8(std::string_view(utf8)); }

 private:
  std::string ConvertFromUtf8(std::string_view utf8) const;

  std::string encoding_;
  bool passes_unchanged_ = false;
};

}  // namespace posix
