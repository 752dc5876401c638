#include "netflow/wire/byte_order.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "text/ip_to_str.h"

namespace netflow {
namespace {

std::uint32_t BigEndianValue(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

TEST(ByteOrderTest, Swap16TurnsEveryBigEndianPairIntoItsValueAsNtohsDoes) {
  for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
    const std::array<std::uint8_t, 2> wire = {static_cast<std::uint8_t>(value >> 8),
                                              static_cast<std::uint8_t>(value)};
    const auto loaded = LoadWire<std::uint16_t>(wire, 0);
    ASSERT_EQ(Swap16(loaded), value);
    ASSERT_EQ(Swap16(loaded), ntohs(loaded));
  }
}

TEST(ByteOrderTest, Swap32TurnsRandomBigEndianQuadsIntoTheirValuesAsNtohlDoes) {
  std::mt19937 random(20240614);
  for (int i = 0; i < 1'000'000; ++i) {
    const std::uint32_t value = random();
    const std::array<std::uint8_t, 4> wire = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    const auto loaded = LoadWire<std::uint32_t>(wire, 0);
    ASSERT_EQ(Swap32(loaded), value);
    ASSERT_EQ(Swap32(loaded), ntohl(loaded));
  }
}

TEST(ByteOrderTest, LoadsAtEveryOffsetIncludingUnalignedOnes) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(67);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  for (std::size_t offset = 0; offset + 4 <= bytes.size(); ++offset) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(Swap32(LoadWire<std::uint32_t>(bytes, offset)), BigEndianValue(&bytes[offset]));
    EXPECT_EQ(Swap16(LoadWire<std::uint16_t>(bytes, offset)),
              (bytes[offset] << 8) | bytes[offset + 1]);
  }
}

TEST(ByteOrderTest, RefusesToLoadAnyByteBeyondTheEnd) {
  const std::array<std::uint8_t, 5> bytes{};
  EXPECT_NO_THROW(LoadWire<std::uint32_t>(bytes, 1));
  EXPECT_THROW(LoadWire<std::uint32_t>(bytes, 2), std::out_of_range);
  EXPECT_THROW(LoadWire<std::uint16_t>(bytes, 4), std::out_of_range);
  EXPECT_THROW(LoadWire<std::uint8_t>(bytes, 5), std::out_of_range);
  EXPECT_THROW(LoadWire<std::uint16_t>(bytes, SIZE_MAX), std::out_of_range);
  EXPECT_THROW(LoadWire<std::uint16_t>(std::span<const std::uint8_t>(), 0), std::out_of_range);
}

TEST(IPToStrTest, WritesTheAddressBytesInTheOrderTheyStandOnTheWire) {
  struct Case {
    std::array<std::uint8_t, 4> wire;
    const char* text;
  };
  const Case cases[] = {
      {{0xC0, 0xA8, 0x01, 0x0A}, "192.168.1.10"},
      {{0x0A, 0x00, 0x00, 0xC8}, "10.0.0.200"},  // an octet above 127 stays unsigned
      {{0x00, 0x00, 0x00, 0x00}, "0.0.0.0"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "255.255.255.255"},
      {{0x01, 0x09, 0x63, 0x64}, "1.9.99.100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IPToStr(LoadWire<std::uint32_t>(c.wire, 0)), c.text);
  }
}

TEST(IPToStrTest, TakesTheFirstOctetFromTheLeastSignificantByte) {
  EXPECT_EQ(IPToStr(0x0A0000C8u), "200.0.0.10");
  std::string out = "peer=";
  AppendIPToStr(out, 0x0100007Fu);
  EXPECT_EQ(out, "peer=127.0.0.1");
}

}  // namespace
}  // namespace netflow
