/*
 * Checks ParseIniInteger with one table of texts that convert and one of texts that must give
 * nullopt. Decimal numbers must fit a signed 32-bit integer, while hex numbers are taken as 32-bit
 * patterns, so their top bit makes them negative.
 */
#include "settings/ini_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace settings {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Converted {
  std::string_view text;
  std::int32_t value;
};

TEST(ParseIniInteger, ConvertsDecimalAndEveryHexPrefix) {
  // $FFFFFFFF is the bit pattern of -1, and a minus sign before it gives 1. Negating $80000000
  // wraps round to the same pattern, so both spellings give kMin.
  const Converted cases[] = {
      {"8080", 8080},
      {"0x1F90", 8080},
      {"0X1f90", 8080},
      {"$1F90", 8080},
      {"x1F90", 8080},
      {"X1F90", 8080},
      {"$1f90", 8080},
      {"-$10", -16},
      {"+0x10", 16},
      {"+7", 7},
      {"-1", -1},
      {"-0", 0},
      {"0", 0},
      {"  42", 42},
      {"-2147483648", kMin},
      {"0008080", 8080},
      {"2147483647", kMax},
      {"-2147483647", -kMax},
      {"0x00000000FFFFFFFF", -1},  // leading zeros are not significant digits
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", kMax},
      {"$80000000", kMin},
      {"-$80000000", kMin},
      {"-$FFFFFFFF", 1},
  };
  for (const Converted& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIniInteger(c.text), c.value);
  }
}

TEST(ParseIniInteger, RefusesAnythingElse) {
  // 2147483648 is refused in decimal, one above kMax, though the same number written as $80000000
  // converts.
  const std::string_view cases[] = {
      "",
      "   ",
      "abc",
      "80a",
      "$",
      "0x",
      "x",
      "-",
      "+-5",
      "--5",
      "- 5",
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      " 42 ",  // trailing blanks are the reader's to remove, not the converter's
      "42\t",
      "1 2",
      "4e3",
      "8080.0",
      "$123456789",  // nine significant hex digits
      "0x0000000123456789",
      "0x-1",
      "$+1",
      "$0x10",
      "0$10",
      "1F90",
      "0x1G",
  };
  for (std::string_view text : cases) {
    // The quotes make empty texts and trailing blanks visible in a failure message.
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    EXPECT_EQ(ParseIniInteger(text), std::nullopt);
  }
}

}  // namespace
}  // namespace settings
