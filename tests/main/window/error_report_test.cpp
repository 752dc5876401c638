/*
 * Checks the small functions that turn failures into text for the user: closing a message with a
 * full stop, reading the exception in flight, decoding bytes of unknown encoding and refusing
 * numbers that are no UDP port. Most cases sit in tables of input and expected text. They need no
 * window; the decoding test alone changes state, by putting a locale in force for one case at a
 * time.
 */
#include <gtest/gtest.h>

#include <QString>

#include <locale.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "main/widgets/error_report.h"
#include "main/widgets/qt_text.h"
#include "main/window/udp_port.h"
#include "tests/support/test_locale.h"

namespace {

// A message as it is thrown and the text the box should show for it.
struct BoxTextCase {
  const char* message;
  const char* shown;
};

TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterAboveIt) {
  const BoxTextCase cases[] = {
      {"Stream write error", "Stream write error."},
      {"Unable to write to /opt/ka/quorvex.ini", "Unable to write to /opt/ka/quorvex.ini."},
      {"Could not bind socket. Address and port are already in use.",
       "Could not bind socket. Address and port are already in use."},
      {"Done!", "Done!"},
      {"ends in a slash/", "ends in a slash/."},  // '/' follows '.'
      {"ends in a digit 5", "ends in a digit 5."},
      {"ends in a hyphen-", "ends in a hyphen-"},  // '-' precedes '.'
      {"ends in a comma,", "ends in a comma,"},
      {"ends in a bracket)", "ends in a bracket)"},
      {"ends in a blank ", "ends in a blank "},
      {"ends in \xC3\xA4", "ends in \xC3\xA4."},  // a character beyond ASCII
      {"", ""},
  };
  for (const BoxTextCase& c : cases) {
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << '"' << c.message << '"';
  }
}

TEST(CurrentExceptionMessage, IsTheMessageOfAnyException) {
  // The function takes no argument and looks at the exception being handled, so it has to be
  // called inside the catch block.
  try {
    throw std::runtime_error("Host lookup failed");
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "Host lookup failed");
  }
  try {
    // An int has no what() to ask, so the fixed text has to come back.
    throw 42;
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "Unknown error");
  }
}

// Reasons from the system come in the locale's encoding, paths and the program's texts in UTF-8.
TEST(FromUtf8OrLocaleEncoding, TakesUtf8AsItIsAndAnythingElseInTheLocalesEncoding) {
  struct Case {
    const char* locale;
    const char* bytes;
    QString shown;
  };
  // The same letter comes in two forms. C3 A4 is valid UTF-8 and is taken so even under
  // ISO-8859-1, where it could also be read as two characters. A lone E4 followed by "r" is not
  // valid UTF-8, so the locale decides: ISO-8859-1 makes it U+00E4, while plain C leaves a
  // replacement character.
  const Case cases[] = {
      {"de_DE.ISO-8859-1", "Stream write error", QStringLiteral("Stream write error")},
      {"de_DE.ISO-8859-1", "M\xC3\xA4rz", QStringLiteral("M\u00E4rz")},
      {"de_DE.ISO-8859-1", "M\xE4rz", QStringLiteral("M\u00E4rz")},
      {"ru_RU.KOI8-R", "\xED\xC1\xD2\xD4", QStringLiteral("\u041C\u0430\u0440\u0442")},
      {"C", "M\xE4rz", QStringLiteral("M\uFFFDrz")},  // plain C is taken as UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + c.bytes);
    const NamedLocale locale(c.locale);
    if (!locale.Installed()) {
      SKIP_FOR_MISSING_LOCALE() << "the locale " << c.locale << " is not installed";
    }
    // Declared after the locale it uses, so it is destroyed first. Both end with the round, and
    // the next case starts from the former locale.
    const UsingLocale using_it(locale);
    const QString shown = FromUtf8OrLocaleEncoding(c.bytes);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(UdpPortFromValue, TakesPortsAndRefusesAnythingElse) {
  struct Case {
    std::int32_t value;
    int port;  // -1: refused
    const char* message;
  };
  // The edges are 65535 and 65536. Cut to 16 bits, 65536 would pass as port 0, 70000 as 4464 and
  // -1 as 65535, so the refusals show that the range is checked before any narrowing.
  const Case cases[] = {
      {0, 0, ""},
      {2048, 2048, ""},
      {65535, 65535, ""},
      {65536, -1, "Port 65536 is not a UDP port; use a number from 0 to 65535."},
      {70000, -1, "Port 70000 is not a UDP port; use a number from 0 to 65535."},
      {-1, -1, "Port -1 is not a UDP port; use a number from 0 to 65535."},
      {INT32_MIN, -1, "Port -2147483648 is not a UDP port; use a number from 0 to 65535."},
      {INT32_MAX, -1, "Port 2147483647 is not a UDP port; use a number from 0 to 65535."},
  };
  for (const Case& c : cases) {
    if (c.port >= 0) {
      EXPECT_EQ(UdpPortFromValue(c.value), c.port) << c.value;
      continue;
    }
    try {
      // Has to throw; an exception of another type than out_of_range is not caught here and fails
      // the test.
      UdpPortFromValue(c.value);
      ADD_FAILURE() << c.value << " was taken as a port";
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
