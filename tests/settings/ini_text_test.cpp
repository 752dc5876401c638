/*
 * Tests the two pure text functions beneath the settings file: FindIniValue looks a key up, and
 * WithIniValue returns the text with one value changed or added. Names match without regard to
 * case, and the first match wins. The edit cases compare whole texts, so any byte changed by
 * accident fails them. The last test feeds the result of an edit back to the lookup, since both
 * must agree on which line counts.
 */
#include "settings/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace settings {
namespace {

// Mixed line ends, capitals, blanks, comments, a repeated section and key, and lines outside any
// section: everything a hand-edited file may hold.
constexpr std::string_view kHandEdited =
    "port=1\r\n"
    "; port=2\r\n"
    "[other]\n"
    "port=3\n"
    "[ LOCAL ]\r\n"
    "\t PORT =  $1F90  \r\n"
    ";bindip=7\r\n"
    "bindip=\r\n"
    "bindip=9\r\n"
    "noequals\r\n"
    "[local\r\n"
    "name = a = b\r\n"
    "[local]\r\n"
    "port=4\r\n"
    "[last]\n"
    "key=tail";

// An empty string means the key is there without a value; nullopt means there is no such key.
struct Lookup {
  std::string_view section;
  std::string_view key;
  std::optional<std::string> value;
};

TEST(FindIniValue, FindsTheFirstKeyOfTheFirstMatchingSection) {
  // The line "[local" lacks its closing bracket and opens no section, so name still belongs to "[
  // LOCAL ]". Its value starts after the first equals sign and keeps the second. An empty section
  // name does not reach the keys above the first section.
  const Lookup cases[] = {
      {"local", "port", "$1F90"},  // blanks and tabs around the value removed
      {"Local", "Port", "$1F90"},
      {"local", "bindip", ""},  // the comment above it is no key; the first key wins
      {"local", "name", "a = b"},
      {"other", "port", "3"},
      {"last", "key", "tail"},
      {"local", "noequals", std::nullopt},
      {"local", "missing", std::nullopt},
      {"missing", "port", std::nullopt},
      {"", "port", std::nullopt},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + std::string(c.key));
    EXPECT_EQ(FindIniValue(kHandEdited, c.section, c.key), c.value);
  }
}

TEST(FindIniValue, NothingInAnEmptyText) {
  EXPECT_EQ(FindIniValue("", "local", "port"), std::nullopt);
}

// One call on the section "local": the text before, the key and value to set, and the whole text
// expected after.
struct Edit {
  const char* name;
  std::string_view before;
  std::string_view key;
  std::string_view value;
  std::string_view after;
};

TEST(WithIniValue, ChangesOnlyWhatItMust) {
  // Added lines end in "\r\n" whatever the rest of the text uses. A last line without a terminator
  // gets one only when something must follow it; replacing its value leaves it as it was. A new
  // key goes above the blank lines that close its section, and a comment counts as a non-blank
  // line there.
  const Edit cases[] = {
      {"empty text gets the section", "", "port", "2048", "[local]\r\nport=2048\r\n"},
      {"existing value replaced in place, spelling, blanks and terminators kept",
       "[Other]\nPort=1\n[LOCAL]\r\n  PORT = 8080 \r\n; note\r\nbindip=0\n", "port", "-1",
       "[Other]\nPort=1\n[LOCAL]\r\n  PORT = -1 \r\n; note\r\nbindip=0\n"},
      {"empty value filled", "[local]\nbindip=\n", "bindip", "2", "[local]\nbindip=2\n"},
      {"blank value filled after the blanks", "[local]\nbindip=  \n", "bindip", "2",
       "[local]\nbindip=  2\n"},
      {"unterminated last line keeps having no terminator", "[local]\r\nport=1", "port", "22",
       "[local]\r\nport=22"},
      {"only the first of two keys changes", "[local]\nport=1\nport=2\n", "port", "3",
       "[local]\nport=3\nport=2\n"},
      {"only the first of two sections changes", "[local]\nport=1\n[local]\nbindip=1\n", "bindip",
       "5", "[local]\nport=1\nbindip=5\r\n[local]\nbindip=1\n"},
      {"missing key goes after the section's last non-blank line",
       "[a]\r\nx=1\r\n[local]\r\nport=1\r\n; c\r\n\r\n\r\n[b]\nq=2\n", "bindip", "0",
       "[a]\r\nx=1\r\n[local]\r\nport=1\r\n; c\r\nbindip=0\r\n\r\n\r\n[b]\nq=2\n"},
      {"missing key in a section that has none", "[local]\n[b]\n", "port", "1",
       "[local]\nport=1\r\n[b]\n"},
      {"missing key after an unterminated last line", "[local]\r\nport=1", "bindip", "0",
       "[local]\r\nport=1\r\nbindip=0\r\n"},
      {"a commented key is no key", "[local]\n;port=1\n", "port", "2",
       "[local]\n;port=1\nport=2\r\n"},
      {"a key outside any section does not count", "port=1\n[local]\n", "port", "2",
       "port=1\n[local]\nport=2\r\n"},
      {"missing section appended after a terminated last line", "[a]\nx=1\n", "port", "2048",
       "[a]\nx=1\n[local]\r\nport=2048\r\n"},
      {"missing section appended after an unterminated last line", "[a]\nx=1", "port", "2048",
       "[a]\nx=1\r\n[local]\r\nport=2048\r\n"},
  };
  for (const Edit& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithIniValue(c.before, "local", c.key, c.value), c.after);
  }
}

TEST(WithIniValue, WhatIsWrittenIsWhatIsRead) {
  // The first bindip in "[ LOCAL ]" is empty and gets filled; bindip=9 below it stays, which is
  // why the text grows by exactly two characters.
  const std::string text = WithIniValue(kHandEdited, "local", "bindip", "-1");
  EXPECT_EQ(FindIniValue(text, "local", "bindip"), "-1");
  EXPECT_EQ(FindIniValue(text, "local", "port"), "$1F90");
  EXPECT_EQ(text.size(), kHandEdited.size() + 2);  // "-1" went in; nothing else changed
}

}  // namespace
}  // namespace settings
