#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "main/error_report.h"
#include "main/udp_port.h"

namespace {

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
  try {
    throw std::runtime_error("Host lookup failed");
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "Host lookup failed");
  }
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "Unknown error");
  }
}

TEST(UdpPortFromValue, TruncatesPortsAndRefusesAnythingElse) {
  struct Case {
    double value;
    int port;  // -1: refused
    const char* message;
  };
  const Case cases[] = {
      {0, 0, ""},
      {2048, 2048, ""},
      {65535, 65535, ""},
      {2055.9, 2055, ""},
      {-0.5, 0, ""},
      {65536, -1, "Port 65536 is not a UDP port; use a number from 0 to 65535."},
      {70000, -1, "Port 70000 is not a UDP port; use a number from 0 to 65535."},
      {-1, -1, "Port -1 is not a UDP port; use a number from 0 to 65535."},
      {-2147483648.0, -1, "Port -2147483648 is not a UDP port; use a number from 0 to 65535."},
  };
  for (const Case& c : cases) {
    if (c.port >= 0) {
      EXPECT_EQ(UdpPortFromValue(c.value), c.port) << c.value;
      continue;
    }
    try {
      UdpPortFromValue(c.value);
      ADD_FAILURE() << c.value << " was taken as a port";
    } catch (const std::out_of_range& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
