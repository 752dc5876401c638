// The decimal writer against the standard library's, at every digit count's edges and at random.
#include "text/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace netflow {
namespace {

std::string Expected(std::uint64_t value) {
  char digits[kDecimalMaxSize];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Written into a buffer of exactly the digits' size, so nothing may land past them.
std::string Written(std::uint64_t value) {
  const std::size_t size = Expected(value).size();
  std::vector<char> exact(size);
  char* end = PutDecimal(exact.data(), value);
  EXPECT_EQ(end, exact.data() + size) << value;
  return std::string(exact.data(), size);
}

TEST(DecimalTextTest, EveryDigitCountsEdgesAndRandomValues) {
  std::vector<std::uint64_t> values = {0, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t power = 1; power <= 1'000'000'000'000'000'000u; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1, 2 * power - 1, 9 * power});
  }
  values.push_back(10'000'000'000'000'000'000u);
  for (int bits = 1; bits < 64; ++bits) {
    values.insert(values.end(), {(std::uint64_t{1} << bits) - 1, std::uint64_t{1} << bits});
  }
  std::mt19937_64 random(5);
  for (int i = 0; i < 10'000; ++i) {
    values.push_back(random() >> (random() % 64));
  }
  for (const std::uint64_t value : values) {
    ASSERT_EQ(Written(value), Expected(value)) << value;
  }
  std::string appended = "x";
  AppendDecimal(appended, 18'446'744'073'709'551'615u);
  EXPECT_EQ(appended, "x18446744073709551615");
}

}  // namespace
}  // namespace netflow
