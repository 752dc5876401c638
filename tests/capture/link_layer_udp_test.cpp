// Finding the UDP datagram in captured frames of every link type the reader knows.

#include "capture/ip_udp/link_layer_udp.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pcap/dlt.h>

#include <memory>
#include <string>

#include "tests/support/capture_frames.h"

namespace capture {
namespace {

using test_support::Bytes;
using Kind = IpUdp::Kind;

constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint16_t kIpv6 = 0x86DD;
constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kTcp = 6;

// Six bytes, so a UDP datagram here is 8 + 6 = 14 bytes long and an IPv4 packet without options
// 34.
const Bytes kPayload = {0, 5, 0, 1, 0xAA, 0xBB};

Bytes V4Udp() {
  return test_support::Ipv4("192.0.2.7", "192.0.2.1", kUdp,
                            test_support::Udp(4000, 2055, kPayload));
}

Bytes V6Udp(const std::vector<test_support::Ipv6Extension>& extensions = {}) {
  return test_support::Ipv6("2001:db8::7", "2001:db8::1", kUdp,
                            test_support::Udp(4000, 2055, kPayload), extensions);
}

// What was found, the payload copied out of the frame.
struct Found {
  IpUdp udp;
  Bytes payload;
};

// Reads from a heap block of exactly the frame's size, so AddressSanitizer sees a read one byte
// too far.
Found Find(int link_type, const Bytes& frame) {
  // A frame of size 0 works too: a zero-length array new gives a valid pointer that must not be
  // read.
  const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[frame.size()]);
  std::copy(frame.begin(), frame.end(), block.get());
  IpUdp udp = FindUdpDatagram(link_type, std::span<const std::uint8_t>(block.get(), frame.size()));
  // The span points into the block, which is freed on return, so the bytes are copied first and
  // the span is then cleared to leave nothing dangling.
  Bytes payload(udp.payload.begin(), udp.payload.end());
  udp.payload = {};
  return {std::move(udp), std::move(payload)};
}

struct Case {
  const char* name;
  int link_type;
  Bytes frame;
  std::string source;  // empty: expect no datagram
};

// The finding test and the cutting test both run over this list, so apart from the padded case a
// frame must end exactly where its datagram ends; otherwise some cut would still hold the whole
// datagram.
std::vector<Case> WholeDatagrams() {
  // Byte 1 of these headers gives the length in 8-byte units past the first 8. The zeros in the
  // hop-by-hop and routing headers mean 8 bytes, the 1 in the destination header (1 + 1) * 8 = 16,
  // so a walk that assumed a fixed size would miss the UDP header.
  const test_support::Ipv6Extension hop_by_hop{0, Bytes(8, 0)};
  const test_support::Ipv6Extension destination{60,
                                                {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const test_support::Ipv6Extension routing{43, Bytes(8, 0)};
  const std::uint32_t family_inet = AF_INET;
  return {
      {"ethernet ipv4", DLT_EN10MB, test_support::Ethernet(kIpv4, V4Udp()), "192.0.2.7"},
      {"ethernet 802.1Q", DLT_EN10MB, test_support::Ethernet(kIpv4, V4Udp(), {0x8100}),
       "192.0.2.7"},
      {"ethernet QinQ", DLT_EN10MB, test_support::Ethernet(kIpv4, V4Udp(), {0x88A8, 0x8100}),
       "192.0.2.7"},
      {"ethernet ipv6", DLT_EN10MB, test_support::Ethernet(kIpv6, V6Udp()), "2001:db8::7"},
      {"ipv6 with extension headers", DLT_EN10MB,
       test_support::Ethernet(kIpv6, V6Udp({hop_by_hop, destination, routing})), "2001:db8::7"},
      {"linux cooked", DLT_LINUX_SLL, test_support::LinuxSll(kIpv4, V4Udp()), "192.0.2.7"},
      {"linux cooked v2", DLT_LINUX_SLL2, test_support::LinuxSll2(kIpv6, V6Udp()), "2001:db8::7"},
      {"raw ipv4", DLT_RAW, V4Udp(), "192.0.2.7"},
      {"raw ipv6", DLT_RAW, V6Udp(), "2001:db8::7"},
      {"bsd null", DLT_NULL, test_support::BsdNull(family_inet, V4Udp()), "192.0.2.7"},
      {"bsd null ipv6 (freebsd 28)", DLT_NULL, test_support::BsdNull(28, V6Udp()), "2001:db8::7"},
      {"ethernet padding after the datagram", DLT_EN10MB,
       [] {
         Bytes frame = test_support::Ethernet(kIpv4, V4Udp());
         // These 12 bytes belong to the frame but not to the IP packet. A reader that took the
         // payload up to the frame's end would return 18 bytes instead of 6.
         frame.resize(frame.size() + 12, 0);
         return frame;
       }(),
       "192.0.2.7"},
  };
}

TEST(FindUdpDatagram, FindsTheDatagramBehindEveryLinkType) {
  for (const Case& c : WholeDatagrams()) {
    const Found found = Find(c.link_type, c.frame);
    ASSERT_EQ(found.udp.kind, Kind::kUdp) << c.name;
    EXPECT_EQ(netflow::AddressText(found.udp.source), c.source) << c.name;
    EXPECT_EQ(found.udp.source_port, 4000) << c.name;
    EXPECT_EQ(found.udp.destination_port, 2055) << c.name;
    EXPECT_EQ(found.payload, kPayload) << c.name;
  }
}

TEST(FindUdpDatagram, EveryCutShortFrameIsTruncatedAndReadsNoFurther) {
  for (const Case& c : WholeDatagrams()) {
    if (std::string(c.name).find("padding") != std::string::npos) {
      continue;  // cutting the padding leaves the datagram whole
    }
    // Runs from the empty frame to one byte short of the whole. The longest cuts lose only
    // payload, so a complete UDP header is not enough: the lengths in the headers must fit in what
    // was captured.
    for (std::size_t size = 0; size < c.frame.size(); ++size) {
      const Bytes cut(c.frame.begin(), c.frame.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_EQ(Find(c.link_type, cut).udp.kind, Kind::kTruncated)
          << c.name << ", " << size << " bytes";
    }
  }
}

TEST(FindUdpDatagram, SkipsFragmentsAndOtherProtocols) {
  const Bytes udp = test_support::Udp(4000, 2055, kPayload);
  // The fragment offset counts units of 8 bytes, so 185 stands for byte 1480 of the original
  // payload. The flag after it says whether more fragments follow.
  const Bytes later_piece = test_support::Ipv4("192.0.2.7", "192.0.2.1", kUdp, udp, {185, false});
  const Bytes first_piece = test_support::Ipv4("192.0.2.7", "192.0.2.1", kUdp, udp, {0, true});
  // All zeros mean offset 0 with nothing to follow, yet the packet is still expected to count as a
  // fragment because the header is there.
  const test_support::Ipv6Extension fragment{44, Bytes(8, 0)};
  struct Expectation {
    const char* name;
    int link_type;
    Bytes frame;
    Kind kind;
  };
  // The cut later fragment keeps 20 header bytes and 4 more. It must be a fragment, not truncated,
  // so the offset has to be judged before the length.
  const Expectation cases[] = {
      {"later ipv4 fragment", DLT_EN10MB, test_support::Ethernet(kIpv4, later_piece),
       Kind::kFragment},
      {"later ipv4 fragment, cut short", DLT_RAW,
       Bytes(later_piece.begin(), later_piece.begin() + 24), Kind::kFragment},
      {"first ipv4 fragment", DLT_RAW, first_piece, Kind::kFragment},
      {"ipv6 fragment", DLT_RAW, V6Udp({fragment}), Kind::kFragment},
      {"tcp", DLT_RAW, test_support::Ipv4("192.0.2.7", "192.0.2.1", kTcp, Bytes(20, 0)),
       Kind::kNotUdp},
      {"arp", DLT_EN10MB, test_support::Ethernet(0x0806, Bytes(28, 0)), Kind::kNotUdp},
      {"unknown loopback family", DLT_NULL, test_support::BsdNull(99, V4Udp()), Kind::kNotUdp},
      {"unknown link type", 147, V4Udp(), Kind::kNotUdp},
  };
  for (const Expectation& c : cases) {
    EXPECT_EQ(Find(c.link_type, c.frame).udp.kind, c.kind) << c.name;
  }
  EXPECT_TRUE(IsReadableLinkType(DLT_LINUX_SLL2));
  EXPECT_FALSE(IsReadableLinkType(147));
}

// A first fragment carries the UDP header: its sender and ports can be counted without the rest.
TEST(FindUdpDatagram, OnlyAFirstFragmentShowsTheUdpHeader) {
  const Bytes udp = test_support::Udp(4000, 2055, kPayload);
  const Bytes first_piece = test_support::Ipv4("192.0.2.7", "192.0.2.1", kUdp, udp, {0, true});
  // Bytes 2 and 3 hold the offset in the upper 13 bits and the more-fragments flag in the lowest:
  // 0x0001 is offset 0 with more, 0x05C8 is 185 * 8 with the flag clear.
  const test_support::Ipv6Extension first_v6{44, {0, 0, 0, 1, 0, 0, 0, 7}};        // offset 0, more
  const test_support::Ipv6Extension later_v6{44, {0, 0, 0x05, 0xC8, 0, 0, 0, 7}};  // offset 185
  struct Expectation {
    const char* name;
    Bytes packet;
    std::string source;  // empty: no UDP header to show
  };
  // The cut one keeps 20 + 7 bytes, one short of the 8-byte UDP header: still a fragment, but with
  // no header to show.
  const Expectation cases[] = {
      {"first ipv4 fragment", first_piece, "192.0.2.7"},
      {"first ipv6 fragment", V6Udp({first_v6}), "2001:db8::7"},
      {"first ipv4 fragment, cut inside the UDP header",
       Bytes(first_piece.begin(), first_piece.begin() + 20 + 7), ""},
      {"later ipv4 fragment", test_support::Ipv4("192.0.2.7", "192.0.2.1", kUdp, udp, {185, false}),
       ""},
      {"later ipv6 fragment", V6Udp({later_v6}), ""},
  };
  for (const Expectation& c : cases) {
    const Found found = Find(DLT_RAW, c.packet);
    EXPECT_EQ(found.udp.kind, Kind::kFragment) << c.name;
    ASSERT_EQ(found.udp.has_udp_header, !c.source.empty()) << c.name;
    if (found.udp.has_udp_header) {
      EXPECT_EQ(netflow::AddressText(found.udp.source), c.source) << c.name;
      EXPECT_EQ(found.udp.source_port, 4000) << c.name;
      EXPECT_EQ(found.udp.destination_port, 2055) << c.name;
      EXPECT_EQ(found.payload, kPayload) << c.name;
    }
  }
}

}  // namespace
}  // namespace capture
