// What the packet sockets' kernel filter keeps, run by libpcap's own interpreter on packets made
// byte by byte: the filter of one IP version, from the IP header on, as a SOCK_DGRAM packet
// socket hands it over.

#include "capture/watch/packet_filter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/ip_udp/ip_udp_layout.h"
#include "tests/support/capture_frames.h"

namespace capture {
namespace {

using test_support::Bytes;

constexpr std::uint8_t kTcp = 6;
const Bytes kPayload = {0, 9, 0, 1, 0xAA, 0xBB};

// The port is the destination port, the source port being 4000. The UDP header is built in for
// later fragments too, where a filter must see those bytes as plain data.
Bytes V4(std::uint16_t port, const std::string& destination = "192.0.2.1",
         test_support::Ipv4Fragment fragment = {}, std::uint8_t protocol = kProtocolUdp) {
  return test_support::Ipv4("192.0.2.7", destination, protocol,
                            test_support::Udp(4000, port, kPayload), fragment);
}

Bytes V6(std::uint16_t port, const std::vector<test_support::Ipv6Extension>& extensions = {}) {
  return test_support::Ipv6("2001:db8::7", "2001:db8::1", kProtocolUdp,
                            test_support::Udp(4000, port, kPayload), extensions);
}

// Whether the compiled filter keeps the packet; a heap block of exactly its size, so a load past
// its end is the filter's refusal, as in the kernel.
bool Keeps(const std::vector<sock_filter>& program, const Bytes& packet) {
  const std::vector<std::uint8_t> exact(packet.begin(), packet.end());
  // bpf_filter returns how many bytes to keep, with 0 for a drop. The cast relies on sock_filter
  // and bpf_insn having the same layout: a 16-bit code, two 8-bit jumps and a 32-bit operand.
  return bpf_filter(reinterpret_cast<const bpf_insn*>(program.data()), exact.data(),
                    static_cast<unsigned>(exact.size()), static_cast<unsigned>(exact.size())) != 0;
}

std::optional<in_addr> Address(const char* text) {
  in_addr address{};
  ::inet_pton(AF_INET, text, &address);
  return address;
}

struct Case {
  const char* name;
  std::uint16_t ether_type;
  // Empty means that the filter accepts UDP to whatever port; an empty destination likewise leaves
  // the address open.
  std::optional<std::uint16_t> port;
  std::optional<in_addr> destination;
  Bytes packet;
  bool kept;
};

std::vector<Case> Cases() {
  const test_support::Ipv6Extension hop_by_hop{0, Bytes(8, 0)};
  const test_support::Ipv6Extension fragment{44, {0, 0, 0, 1, 0, 0, 0, 7}};
  // Named because the cut case below takes two iterators from the same packet. Its 23 bytes are 20
  // of IP header and 3 of UDP, which ends in the middle of the destination port at bytes 22 and
  // 23, so the load runs past the end.
  const Bytes v4_2055 = V4(2055);
  const std::optional<in_addr> any;
  // Eight option bytes lengthen the IPv4 header to 28, moving the destination port from byte 22 to
  // 30, so the filter has to use the header's own length. A later UDP fragment is kept whatever
  // the port, since it has none, but the address still applies to it. In IPv6, UDP behind an
  // extension header is expected to be dropped, even behind a fragment header.
  return {
      {"v4 udp to the port", kEtherTypeIpv4, 2055, any, v4_2055, true},
      {"v4 udp to another port", kEtherTypeIpv4, 2055, any, V4(2056), false},
      {"v4 tcp to the port", kEtherTypeIpv4, 2055, any, V4(2055, "192.0.2.1", {}, kTcp), false},
      {"v4 options before the udp header", kEtherTypeIpv4, 2055, any,
       test_support::Ipv4("192.0.2.7", "192.0.2.1", kProtocolUdp,
                          test_support::Udp(4000, 2055, kPayload), {}, Bytes(8, 1)),
       true},
      {"v4 first fragment to the port", kEtherTypeIpv4, 2055, any, V4(2055, "192.0.2.1", {0, true}),
       true},
      {"v4 first fragment to another port", kEtherTypeIpv4, 2055, any,
       V4(2056, "192.0.2.1", {0, true}), false},
      {"v4 later fragment, which has no port", kEtherTypeIpv4, 2055, any,
       V4(2056, "192.0.2.1", {185, false}), true},
      {"v4 later fragment of tcp", kEtherTypeIpv4, 2055, any,
       V4(2055, "192.0.2.1", {185, false}, kTcp), false},
      {"v4 cut inside the udp header", kEtherTypeIpv4, 2055, any,
       Bytes(v4_2055.begin(), v4_2055.begin() + 23), false},
      {"v4 to the address kept", kEtherTypeIpv4, 2055, Address("192.0.2.1"), v4_2055, true},
      {"v4 to another address", kEtherTypeIpv4, 2055, Address("192.0.2.1"), V4(2055, "192.0.2.2"),
       false},
      {"v4 later fragment to another address", kEtherTypeIpv4, 2055, Address("192.0.2.1"),
       V4(2055, "192.0.2.2", {185, false}), false},
      {"v4 udp to any port", kEtherTypeIpv4, std::nullopt, any, V4(53), true},
      {"v4 tcp, any port", kEtherTypeIpv4, std::nullopt, any, V4(53, "192.0.2.1", {}, kTcp), false},
      {"v6 udp to the port", kEtherTypeIpv6, 2055, any, V6(2055), true},
      {"v6 udp to another port", kEtherTypeIpv6, 2055, any, V6(2056), false},
      {"v6 udp behind an extension header", kEtherTypeIpv6, 2055, any, V6(2055, {hop_by_hop}),
       false},
      {"v6 udp behind a fragment header", kEtherTypeIpv6, 2055, any, V6(2055, {fragment}), false},
      {"v6 tcp", kEtherTypeIpv6, 2055, any,
       test_support::Ipv6("2001:db8::7", "2001:db8::1", kTcp, test_support::Udp(4000, 2055, {})),
       false},
  };
}

TEST(PacketFilter, KeepsUdpToThePortAndTheFragmentsThatMayBelongToIt) {
  for (const Case& c : Cases()) {
    const std::vector<sock_filter> program = CompilePacketFilter(
        c.ether_type, PacketFilterExpression(c.ether_type, c.port, c.destination));
    EXPECT_EQ(Keeps(program, c.packet), c.kept) << c.name;
  }
}

TEST(PacketFilter, TheSocketsProgramIsTheCompiledOneBehindThePacketTypeTest) {
  const std::vector<sock_filter> compiled =
      CompilePacketFilter(kEtherTypeIpv4, PacketFilterExpression(kEtherTypeIpv4, 2055, {}));
  const std::vector<sock_filter> whole = PacketSocketFilter(kEtherTypeIpv4, 2055, {});
  // The subtraction is unsigned and guard - 1 is used as an index, so a program no longer than the
  // compiled one must stop the test here.
  ASSERT_GT(whole.size(), compiled.size());
  const std::size_t guard = whole.size() - compiled.size();
  // A load at this offset fetches the packet type from the kernel's metadata, not from the
  // packet's bytes. The constant is negative, hence the cast to compare it with the unsigned k.
  EXPECT_EQ(whole.front().k, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE));
  EXPECT_EQ(whole[guard - 1].code, BPF_RET | BPF_K);
  EXPECT_EQ(whole[guard - 1].k, 0u);  // the refusal the guard's tests jump to
  // Jumps in classic BPF are relative, so the compiled part works unchanged behind the guard and
  // can be compared instruction by instruction.
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    EXPECT_EQ(whole[guard + i].code, compiled[i].code) << i;
    EXPECT_EQ(whole[guard + i].k, compiled[i].k) << i;
  }
}

TEST(PacketFilter, AnExpressionThatDoesNotCompileSaysWhy) {
  try {
    CompilePacketFilter(kEtherTypeIpv4, "udp and");
    ADD_FAILURE() << "compiled";
  } catch (const std::runtime_error& error) {
    // Searched for rather than compared whole, because the reason that follows the colon is not
    // fixed here.
    EXPECT_NE(std::string(error.what()).find("the packet filter \"udp and\" does not compile: "),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace capture
