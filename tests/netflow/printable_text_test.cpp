/*
 * Checks that control characters and invalid UTF-8 come out as visible escapes, while printable
 * text, including quotes, backslashes and valid multi-byte characters, passes unchanged.
 */
#include "text/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace netflow {
namespace {

TEST(PrintableText, EscapesWhatCouldForgeALineOrReachTheTerminalRaw) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The NUL case gives its length, as the string would otherwise end early. Literals are split
  // after \x9b because the 2 would be read as another hex digit.
  const Case cases[] = {
      {"nfcapd", "nfcapd"},
      {"", ""},
      {"eth0.100 \"x\" \\ y", "eth0.100 \"x\" \\ y"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"x\n[pass] forged", "x\\n[pass] forged"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\xC2\\x9B2J"},  // CSI as a UTF-8 character
      {"raw \x9b"
       "2J",
       "raw \\x9B2J"},  // CSI as a lone byte
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\xa1", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x93\xa1"},
      {"cut \xe2\x86", "cut \\xE2\\x86"},
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableText(c.name), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace netflow
