/*
 * Checks the conversion of text between UTF-8 and a locale's encoding, mostly through tables that
 * name the encoding and give both forms as raw bytes. Text that needs no conversion comes back as
 * it was: anything when the encoding is UTF-8 or plain C's ASCII, and pure ASCII text in the
 * others tried here. What cannot be converted becomes a question mark on the way to the locale and
 * U+FFFD on the way to UTF-8. The last test takes the encoding from a locale instead of a name.
 */
#include "posix/locale_codec.h"
#include "tests/support/test_locale.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <system_error>
#include <utility>

namespace {

using posix::LocaleCodec;

// "März", "Март" and "日本" in UTF-8 and in 8-bit encodings.
constexpr const char* kMaerzUtf8 = "M\xC3\xA4rz";
constexpr const char* kMaerzLatin1 = "M\xE4rz";
constexpr const char* kMartUtf8 = "\xD0\x9C\xD0\xB0\xD1\x80\xD1\x82";
constexpr const char* kMartKoi8 = "\xED\xC1\xD2\xD4";
constexpr const char* kNihonUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC";
constexpr const char* kNihonEucJp = "\xC6\xFC\xCB\xDC";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(LocaleCodec, ConvertsBothWaysWhatTheEncodingHolds) {
  struct Case {
    const char* encoding;
    std::string local;
    std::string utf8;
  };
  // The strings with a zero byte need an explicit length, or they would end at that byte. In
  // ISO-8859-1 the byte FF is U+00FF, which takes two bytes in UTF-8, so 3 bytes become 4.
  const Case cases[] = {
      {"ISO-8859-1", "14.06.2024 10:15:30,5,1,192.0.2.7\r\n",
       "14.06.2024 10:15:30,5,1,192.0.2.7\r\n"},
      {"ISO-8859-1", "", ""},
      {"ISO-8859-1", kMaerzLatin1, kMaerzUtf8},
      {"ISO-8859-1", std::string("a\0\xFF", 3), std::string("a\0\xC3\xBF", 4)},
      {"KOI8-R", kMartKoi8, kMartUtf8},
      {"EUC-JP", kNihonEucJp, kNihonUtf8},
      // UTF-8, and plain C taken as UTF-8: every byte passes, even one that is not valid UTF-8.
      {"UTF-8", kMaerzUtf8, kMaerzUtf8},
      {"UTF-8", "\xFF\xC3", "\xFF\xC3"},
      {"ANSI_X3.4-1968", kNihonUtf8, kNihonUtf8},
      {"ANSI_X3.4-1968", "\xE4", "\xE4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
    const LocaleCodec codec(c.encoding);
    EXPECT_EQ(codec.ToUtf8(c.local), c.utf8);
    EXPECT_EQ(codec.FromUtf8(c.utf8), c.local);
  }
}

TEST(LocaleCodec, WritesAQuestionMarkForWhatTheEncodingCannotHold) {
  struct Case {
    const char* encoding;
    std::string utf8;
    std::string local;
  };
  // The number of question marks depends on where a sequence breaks. E6 97 is a proper beginning
  // that lacks its last byte and gives one. In ED A0 80 the second byte may not follow the first,
  // so the three bytes count one by one and give three; C0 AF gives two in the same way. The
  // literal with FF is split because the b after it would be read as another hex digit.
  const Case cases[] = {
      {"ISO-8859-1", "5 \xE2\x82\xAC", "5 ?"},                         // the euro sign
      {"ISO-8859-1", std::string(kNihonUtf8) + "\xC3\xA4", "??\xE4"},  // one "?" a character
      {"ISO-8859-1", "\xF0\x9F\x98\x80!", "?!"},                       // beyond the BMP
      {"KOI8-R", kMaerzUtf8, "M?rz"},
      // Not UTF-8: a stray byte, a cut-off sequence (mid-text and at the end), a surrogate, an
      // over-long encoding; every broken sequence gives one "?" and the text goes on.
      {"ISO-8859-1",
       "a\xFF"
       "b",
       "a?b"},
      {"ISO-8859-1", "\xC3z", "?z"},
      {"ISO-8859-1", "z\xE6\x97", "z?"},
      {"ISO-8859-1", "\xED\xA0\x80", "???"},
      {"ISO-8859-1", "\xC0\xAF", "??"},
      {"EUC-JP", "\xE6\x97", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
    EXPECT_EQ(LocaleCodec(c.encoding).FromUtf8(c.utf8), c.local);
  }
}

TEST(LocaleCodec, WritesUPlusFffdForBytesNotValidInTheEncoding) {
  struct Case {
    const char* encoding;
    std::string local;
    std::string utf8;
  };
  // C6 begins a two-byte character in EUC-JP; at the end of the text its second byte is missing,
  // and the characters before it must still come through.
  const Case cases[] = {
      {"EUC-JP",
       "a\xFF"
       "b",
       std::string("a") + kReplacement + "b"},
      {"EUC-JP", std::string(kNihonEucJp) + "\xC6", std::string(kNihonUtf8) + kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
    EXPECT_EQ(LocaleCodec(c.encoding).ToUtf8(c.local), c.utf8);
  }
}

TEST(LocaleCodec, ConvertsLongTextsWhole) {
  // Far beyond the first guess of the output's size, in both directions.
  std::string latin1;
  std::string utf8;
  // A line has 7 bytes in ISO-8859-1 and 11 in UTF-8, so the texts grow to 140,000 and 220,000
  // bytes.
  for (int line = 0; line < 20000; ++line) {
    latin1 += "\xE4\xF6\xFC\xDF,\r\n";
    utf8 += "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F,\r\n";
  }
  const LocaleCodec codec("ISO-8859-1");
  EXPECT_EQ(codec.ToUtf8(latin1), utf8);
  EXPECT_EQ(codec.FromUtf8(utf8), latin1);
}

TEST(LocaleCodec, LeavesAsciiToNoConversionAndReportsAnEncodingItCannotConvert) {
  // An unknown encoding is accepted here; the error comes only with the first text that really
  // needs converting.
  const LocaleCodec codec("NO-SUCH-ENCODING");
  EXPECT_EQ(codec.ToUtf8("ascii text\r\n"), "ascii text\r\n");
  EXPECT_EQ(codec.FromUtf8("ascii text\r\n"), "ascii text\r\n");
  EXPECT_THROW(codec.ToUtf8(kMaerzLatin1), std::system_error);
  EXPECT_THROW(codec.FromUtf8(kMaerzUtf8), std::system_error);
}

TEST(LocaleCodec, HandsBackATextThatNeedsNoConversionWithoutCopyingIt) {
  struct Case {
    const char* encoding;
    std::string utf8;
    std::string local;
    bool same_buffer;
  };
  // Longer than any string keeps inside itself, so an untouched text keeps its buffer.
  const std::string ascii(100, 'a');
  const std::string maerz = std::string(kMaerzUtf8) + ascii;
  const Case cases[] = {
      {"UTF-8", maerz, maerz, true},
      {"ANSI_X3.4-1968", maerz, maerz, true},
      {"ISO-8859-1", ascii, ascii, true},
      {"ISO-8859-1", maerz, kMaerzLatin1 + ascii, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ": " + c.utf8);
    // The table is const and cannot be moved from, so the text is copied first and the copy's
    // buffer is the one to follow.
    std::string utf8 = c.utf8;
    const char* const buffer = utf8.data();
    const std::string local = LocaleCodec(c.encoding).FromUtf8(std::move(utf8));
    EXPECT_EQ(local, c.local);
    // Comparing addresses shows whether the moved-in buffer came back; equal contents alone would
    // not tell a copy from the original.
    EXPECT_EQ(local.data() == buffer, c.same_buffer);
  }
}

TEST(LocaleCodec, TakesTheEncodingOfTheLocale) {
  struct Case {
    const char* locale;
    const char* encoding;
    bool passes_unchanged;
  };
  const Case cases[] = {
      {"C", "ANSI_X3.4-1968", true},
      {"de_DE.ISO-8859-1", "ISO-8859-1", false},
      {"ru_RU.KOI8-R", "KOI8-R", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const NamedLocale locale(c.locale);
    if (!locale.Installed()) {
      SKIP_FOR_MISSING_LOCALE() << "the locale " << c.locale << " is not installed";
    }
    // UsingLocale lives only inside the lambda, so the checks below run after it has ended and the
    // codec must have kept the encoding it read.
    const LocaleCodec current = [&] {
      const UsingLocale using_it(locale);
      return LocaleCodec::OfCurrentLocale();
    }();
    // Reads the encoding from the locale handed in, without making it the current one.
    const LocaleCodec of_locale = LocaleCodec::OfLocale(locale.Get());
    EXPECT_EQ(current.encoding(), c.encoding);
    EXPECT_EQ(of_locale.encoding(), c.encoding);
    EXPECT_EQ(current.PassesUnchanged(), c.passes_unchanged);
  }
}

}  // namespace
