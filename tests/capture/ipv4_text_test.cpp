/*
 * Checks that parsing a dotted quad and writing the address back gives the same text, from all
 * zeros to all ones, with one- to three-digit parts.
 */
#include "capture/ip_udp/ipv4_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace capture {
namespace {

TEST(Ipv4TextTest, ADottedQuadReadsAndWritesBackUnchanged) {
  for (const std::string text :
       {"0.0.0.0", "255.255.255.255", "127.0.0.1", "10.0.200.7", "192.0.2.99", "1.22.133.4"}) {
    const std::optional<in_addr> address = ParseDottedQuad(text);
    ASSERT_TRUE(address.has_value()) << text;
    EXPECT_EQ(DottedQuad(*address), text);
  }
}

}  // namespace
}  // namespace capture
