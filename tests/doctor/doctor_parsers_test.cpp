// The pure readers of the doctor: /proc texts, firewall listings and datagram headers.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doctor/system/firewall_rules.h"
#include "doctor/system/kernel_settings.h"
#include "doctor/system/proc_counters.h"
#include "doctor/system/proc_net_udp.h"
#include "doctor/system/socket_owners.h"
#include "doctor/watch/export_format.h"
#include "doctor/watch/udp_packet.h"
#include "tests/support/ipv4_address.h"

namespace doctor {
namespace {

using test_support::Ipv4;

// --- /proc/net/udp and udp6 -------------------------------------------------------------------

constexpr const char* kProcNetUdp =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode ref pointer drops            \n"
    "  123: 0100007F:0807 00000000:0000 07 00000000:00000000 00:00000000 00000000   105        0 "
    "48211 2 0000000000000000 0        \n"
    "  411: 00000000:270C 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 "
    "9001 2 0000000000000000 17       \n"
    "  broken line\n";

constexpr const char* kProcNetUdp6 =
    "  sl  local_address                         remote_address                        st tx_queue "
    "rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
    "  9: 00000000000000000000000000000000:0807 00000000000000000000000000000000:0000 07 "
    "00000000:00000000 00:00000000 00000000     0        0 7001 2 0000000000000000 0\n"
    "  10: 0000000000000000FFFF00000700000A:0808 00000000000000000000000000000000:0000 07 "
    "00000000:00000000 00:00000000 00000000     0        0 7002 2 0000000000000000 3\n";

TEST(ProcNetUdp, ReadsAddressPortOwnerInodeAndDrops) {
  const std::vector<UdpSocketRow> rows = ParseProcNetUdp(kProcNetUdp, false);
  // The heading and the broken line give no row and do not stop the parsing.
  ASSERT_EQ(rows.size(), 2u);
  // 0100007F read as a little-endian word is 7F 00 00 01, so 127.0.0.1.
  EXPECT_EQ(rows[0].ipv4->s_addr, Ipv4("127.0.0.1").s_addr);
  // 0x0807 is 8 * 256 + 7 = 2055.
  EXPECT_EQ(rows[0].port, 2055);
  EXPECT_EQ(rows[0].uid, 105u);
  EXPECT_EQ(rows[0].inode, 48211u);
  EXPECT_EQ(rows[0].drops, 0u);
  EXPECT_FALSE(rows[0].any_address);
  // An address of all zeros means that the socket is bound to every local address.
  EXPECT_TRUE(rows[1].any_address);
  // 0x270C is 39 * 256 + 12 = 9996.
  EXPECT_EQ(rows[1].port, 9996);
  EXPECT_EQ(rows[1].drops, 17u);
}

TEST(ProcNetUdp, ReadsIpv6AnyAndV4MappedAddresses) {
  const std::vector<UdpSocketRow> rows = ParseProcNetUdp(kProcNetUdp6, true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].any_address);
  // The IPv6 wildcard is marked by any_address alone and has no IPv4 form, so ipv4 must be tested
  // before use.
  EXPECT_FALSE(rows[0].ipv4.has_value());
  EXPECT_EQ(rows[0].port, 2055);
  ASSERT_TRUE(rows[1].ipv4.has_value());
  // A v4-mapped address is reduced to its IPv4 part, so it compares like a row from the IPv4
  // table.
  EXPECT_EQ(rows[1].ipv4->s_addr, Ipv4("10.0.0.7").s_addr);
  EXPECT_EQ(rows[1].drops, 3u);
}

TEST(ProcNetUdp, OverlapFollowsBindRules) {
  const std::vector<UdpSocketRow> v4 = ParseProcNetUdp(kProcNetUdp, false);
  const std::vector<UdpSocketRow> v6 = ParseProcNetUdp(kProcNetUdp6, true);
  struct Case {
    const char* name;
    // Refers to a row in v4 or v6 above, so those vectors must stay alive and unchanged while the
    // cases are used.
    const UdpSocketRow& row;
    const char* address;
    std::uint16_t port;
    bool overlaps;
  };
  const Case cases[] = {
      {"same address and port", v4[0], "127.0.0.1", 2055, true},
      {"we ask for every address", v4[0], "0.0.0.0", 2055, true},
      {"other address", v4[0], "127.0.0.2", 2055, false},
      {"other port", v4[0], "127.0.0.1", 2056, false},
      {"it holds every address", v4[1], "192.0.2.1", 9996, true},
      {"IPv6 any may be dual-stack", v6[0], "192.0.2.1", 2055, true},
      {"v4-mapped same address", v6[1], "10.0.0.7", 2056, true},
      {"v4-mapped other address", v6[1], "10.0.0.8", 2056, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Overlaps(c.row, Ipv4(c.address), c.port), c.overlaps) << c.name;
  }
}

TEST(SocketOwners, ReadsTheInodeOfSocketLinksOnly) {
  // The same inode as in the first row of kProcNetUdp: this number joins a socket row to a
  // process's open descriptor.
  EXPECT_EQ(SocketInodeOfLink("socket:[48211]"), 48211u);
  // A number in brackets is not enough, the link must name a socket.
  EXPECT_FALSE(SocketInodeOfLink("pipe:[48211]"));
  EXPECT_FALSE(SocketInodeOfLink("socket:[]"));
  EXPECT_FALSE(SocketInodeOfLink("/dev/null"));
}

// --- /proc/net/snmp, /proc/net/netstat, sysctl --------------------------------------------------

constexpr const char* kSnmp =
    "Ip: Forwarding DefaultTTL\n"
    "Ip: 1 64\n"
    "Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors\n"
    "Udp: 70787 17209 30479 135935 30470 0\n"
    "UdpLite: InDatagrams NoPorts\n"
    "UdpLite: 0 5\n";

TEST(ProcCounters, ReadsEachGroupByName) {
  const ProcCounters counters = ProcCounters::Parse(kSnmp);
  // Names and values come on two lines and are joined by position: NoPorts is the second name
  // under Udp, so it takes the second value.
  EXPECT_EQ(counters.Get("Udp", "NoPorts"), 17209u);
  EXPECT_EQ(counters.Get("Udp", "RcvbufErrors"), 30470u);
  // The group name must match whole, or the UdpLite lines would be mixed up with Udp.
  EXPECT_EQ(counters.Get("UdpLite", "NoPorts"), 5u);
  EXPECT_EQ(counters.Get("Ip", "DefaultTTL"), 64u);
  // An absent counter gives no value, not 0, so that callers can tell "not reported" from "nothing
  // counted".
  EXPECT_FALSE(counters.Get("Udp", "MemErrors"));
  EXPECT_FALSE(counters.Get("Tcp", "NoPorts"));
}

TEST(ProcCounters, PassesOverMismatchedPairsAndGivesNoDeltaBackwards) {
  // Two names but one value: the pair cannot be matched by position, so none of it is used.
  const ProcCounters broken = ProcCounters::Parse("Udp: InDatagrams NoPorts\nUdp: 1\n");
  EXPECT_FALSE(broken.Get("Udp", "NoPorts"));
  const ProcCounters before = ProcCounters::Parse("Udp: NoPorts\nUdp: 10\n");
  const ProcCounters after = ProcCounters::Parse("Udp: NoPorts\nUdp: 25\n");
  // 25 - 10 = 15.
  EXPECT_EQ(CounterDelta(before, after, "Udp", "NoPorts"), 15u);
  // A counter that went down gives no delta; an unsigned subtraction would wrap to a huge number.
  EXPECT_FALSE(CounterDelta(after, before, "Udp", "NoPorts"));
  // Both readings must have the counter, or there is no delta.
  EXPECT_FALSE(CounterDelta(before, broken, "Udp", "NoPorts"));
}

TEST(KernelSettings, ReadsOneNumberPerSysctl) {
  EXPECT_EQ(ParseSysctlNumber("212992\n"), 212992u);
  EXPECT_EQ(ParseSysctlNumber("1"), 1u);
  EXPECT_FALSE(ParseSysctlNumber(""));
  // Several numbers are refused as a whole; the first one is not taken.
  EXPECT_FALSE(ParseSysctlNumber("4096 87380 6291456\n"));
  // A name with path parts gives no value, though such a file usually exists.
  EXPECT_FALSE(ReadRpFilter("../../../../etc/passwd"));
}

// --- datagram headers -------------------------------------------------------------------------

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values, std::size_t size) {
  // Zero-filled, so a case lists only the leading bytes that matter. size must be at least the
  // number of values.
  std::vector<std::uint8_t> bytes(size, 0);
  std::size_t at = 0;
  for (const int value : values) {
    bytes[at++] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

TEST(ExportFormat, RecognisesPlausibleHeadersOnly) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
    ExportFormat format;
  };
  // Lengths must agree with the header. v5 has 24 bytes and 48 per record, so a count of 2 needs
  // 120 bytes. v9 has 20 bytes before the first set: a set of 12 fits a datagram of 32, one of 99
  // does not fit 28. For IPFIX the header's own length decides: 24 within 88 bytes is accepted, 99
  // within 24 is not.
  const Case cases[] = {
      {"v5, 2 records", Bytes({0, 5, 0, 2}, 24 + 2 * 48), ExportFormat::kNetFlowV5},
      {"v5, length disagrees", Bytes({0, 5, 0, 2}, 24 + 48), ExportFormat::kUnknown},
      {"v5, no records", Bytes({0, 5, 0, 0}, 24), ExportFormat::kUnknown},
      {"v9 template set",
       Bytes({0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}, 32),
       ExportFormat::kNetFlowV9},
      {"v9 data set",
       Bytes({0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 8}, 28),
       ExportFormat::kNetFlowV9},
      {"v9, set id 7",
       Bytes({0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8}, 28),
       ExportFormat::kUnknown},
      {"v9, set longer than datagram",
       Bytes({0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99}, 28),
       ExportFormat::kUnknown},
      {"IPFIX template set",
       Bytes({0, 10, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 8}, 24),
       ExportFormat::kIpfix},
      {"sFlow v5, IPv6 agent", Bytes({0, 0, 0, 5, 0, 0, 0, 2}, 44), ExportFormat::kSflowV5},
      {"sFlow v5, agent type 3", Bytes({0, 0, 0, 5, 0, 0, 0, 3}, 44), ExportFormat::kUnknown},
      {"IPFIX padded with zeros",
       Bytes({0, 10, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 8}, 88),
       ExportFormat::kIpfix},
      {"IPFIX, length field wrong",
       Bytes({0, 10, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 8}, 24),
       ExportFormat::kUnknown},
      {"DNS-like bytes", Bytes({0x12, 0x34, 1, 0}, 40), ExportFormat::kUnknown},
      {"too short", Bytes({0, 9}, 4), ExportFormat::kUnknown},
  };
  for (const Case& c : cases) {
    // A heap block of exactly the payload's size: a read past it is an ASan failure.
    const std::vector<std::uint8_t> exact(c.payload.begin(), c.payload.end());
    EXPECT_EQ(RecogniseExport(exact), c.format) << c.name;
  }
  EXPECT_EQ(ExportFormatName(ExportFormat::kSflowV5), "sFlow v5");
}

// An IPv4 header of 20 + extra bytes, then UDP 8 bytes and the payload.
std::vector<std::uint8_t> Ipv4Udp(int protocol, int fragment_offset, std::size_t options,
                                  std::size_t payload) {
  // options must be a multiple of 4, since the header length is stored in 32-bit words: 20 + 8 =
  // 28 bytes is stored as 7, which makes the first byte 0x47.
  const std::size_t header = 20 + options;
  const std::size_t total = header + 8 + payload;
  std::vector<std::uint8_t> packet(total, 0);
  packet[0] = static_cast<std::uint8_t>(0x40 | (header / 4));
  packet[2] = static_cast<std::uint8_t>(total >> 8);
  packet[3] = static_cast<std::uint8_t>(total);
  // The caller gives the whole 16-bit field, flags as well as offset, so 0x2000 sets a flag and
  // leaves the offset at 0.
  packet[6] = static_cast<std::uint8_t>(fragment_offset >> 8);
  packet[7] = static_cast<std::uint8_t>(fragment_offset);
  packet[9] = static_cast<std::uint8_t>(protocol);
  const std::uint8_t addresses[] = {192, 0, 2, 7, 10, 0, 0, 1};
  std::copy(std::begin(addresses), std::end(addresses), packet.begin() + 12);
  // 0x3039 is port 12345 and 0x270C is port 9996. Only the low byte of the UDP length is filled
  // in, so payload can be at most 247. The checksum stays 0.
  const std::uint8_t udp[] = {0x30, 0x39, 0x27, 0x0c, 0, static_cast<std::uint8_t>(8 + payload)};
  std::copy(std::begin(udp), std::end(udp), packet.begin() + static_cast<long>(header));
  return packet;
}

TEST(UdpPacket, ReadsAddressesPortsAndPayload) {
  // With 8 bytes of options the UDP header starts at byte 28; a parser that assumed 20 would read
  // zeros as ports.
  for (const std::size_t options : {0u, 8u}) {
    const std::vector<std::uint8_t> packet = Ipv4Udp(17, 0, options, 5);
    const std::optional<UdpPacket> udp = ParseUdpPacket(packet);
    ASSERT_TRUE(udp) << options;
    EXPECT_EQ(udp->source.s_addr, Ipv4("192.0.2.7").s_addr);
    EXPECT_EQ(udp->destination.s_addr, Ipv4("10.0.0.1").s_addr);
    EXPECT_EQ(udp->source_port, 12345);
    EXPECT_EQ(udp->destination_port, 9996);
    // The UDP length of 13 minus its 8 header bytes.
    EXPECT_EQ(udp->payload.size(), 5u);
  }
}

TEST(UdpPacket, RefusesOtherProtocolsLaterFragmentsAndCutHeaders) {
  // Protocol 6 is TCP, whose ports stand in the same place, so only the protocol byte tells them
  // apart.
  EXPECT_FALSE(ParseUdpPacket(Ipv4Udp(6, 0, 0, 5)));
  // An offset other than 0 marks a later fragment: what follows its IP header is payload, and
  // reading ports there would give nonsense.
  EXPECT_FALSE(ParseUdpPacket(Ipv4Udp(17, 185, 0, 5)));
  std::vector<std::uint8_t> cut = Ipv4Udp(17, 0, 0, 0);
  // 20 bytes of IP header and 4 of UDP: the ports are there, but the header is not complete.
  cut.resize(24);
  EXPECT_FALSE(ParseUdpPacket(cut));
  std::vector<std::uint8_t> ipv6 = Ipv4Udp(17, 0, 0, 5);
  // Only the version changes, to 6; the rest is still the valid packet from above.
  ipv6[0] = 0x60;
  EXPECT_FALSE(ParseUdpPacket(ipv6));
}

// Each counts where the host's own stack would deliver a datagram: a first fragment by its header,
// a packet whose lengths promise more than it holds not at all (the kernel drops it).
TEST(UdpPacket, AFirstFragmentCountsAndALengthBeyondThePacketDoesNot) {
  // The offset is 0, so the UDP header is in this piece and the ports can be read.
  const std::vector<std::uint8_t> first_piece = Ipv4Udp(17, 0x2000, 0, 5);  // more fragments
  const std::optional<UdpPacket> udp = ParseUdpPacket(first_piece);
  ASSERT_TRUE(udp);
  EXPECT_EQ(udp->source.s_addr, Ipv4("192.0.2.7").s_addr);
  EXPECT_EQ(udp->destination_port, 9996);
  EXPECT_EQ(udp->payload.size(), 5u);
  std::vector<std::uint8_t> long_udp = Ipv4Udp(17, 0, 0, 5);
  // Byte 25 is the low byte of the UDP length: it now says 14, while 13 bytes follow the IP
  // header.
  long_udp[20 + 5] = 8 + 6;  // the UDP length, one byte more than the packet holds
  EXPECT_FALSE(ParseUdpPacket(long_udp));
}

// --- firewall listings ------------------------------------------------------------------------

TEST(FirewallRules, PortLists) {
  struct Case {
    const char* list;
    bool holds_2055;
  };
  // Covers both notations, with ranges written 2000:3000 or 2000-2100 and lists with or without
  // braces. A service name such as domain is not looked up and holds no port.
  const Case cases[] = {{"2055", true},
                        {"2056", false},
                        {"2000:3000", true},
                        {"53,2055,9996", true},
                        {"{ 53, 2000-2100 }", true},
                        {"{ 53, 9996 }", false},
                        {"domain", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(PortListHolds(c.list, 2055), c.holds_2055) << c.list;
  }
}

TEST(FirewallRules, IptablesSave) {
  struct Case {
    const char* name;
    const char* listing;
    // The rule's own text, or a phrase about the chain when its policy or last rule does the
    // blocking; empty when nothing blocks the port.
    std::vector<std::string> blockers;
  };
  // A rule blocks when it drops or rejects UDP for the port or for all ports. A negated port, a
  // condition such as --ctstate, TCP and the output chain do not count. A drop policy or a final
  // drop blocks only while no rule accepts the port: accepting TCP 22 changes nothing, accepting
  // UDP 2055 clears it.
  const Case cases[] = {
      {"drop for the port",
       "*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p udp -m udp --dport 2055 -j DROP\nCOMMIT\n",
       {"-A INPUT -p udp -m udp --dport 2055 -j DROP"}},
      {"reject in a range",
       "-A INPUT -p udp -m udp --dport 2000:3000 -j REJECT --reject-with icmp-port-unreachable\n",
       {"-A INPUT -p udp -m udp --dport 2000:3000 -j REJECT --reject-with icmp-port-unreachable"}},
      {"multiport",
       "-A INPUT -p udp -m multiport --dports 53,2055 -j DROP\n",
       {"-A INPUT -p udp -m multiport --dports 53,2055 -j DROP"}},
      {"all udp", "-A ufw-input -p udp -j DROP\n", {"-A ufw-input -p udp -j DROP"}},
      {"tcp only", "-A INPUT -p tcp -m tcp --dport 2055 -j DROP\n", {}},
      {"other port", "-A INPUT -p udp -m udp --dport 9996 -j DROP\n", {}},
      {"negated port", "-A INPUT -p udp -m udp ! --dport 2055 -j DROP\n", {}},
      {"output chain", "-A OUTPUT -p udp -m udp --dport 2055 -j DROP\n", {}},
      {"policy drop, no accept",
       ":INPUT DROP [0:0]\n-A INPUT -p tcp --dport 22 -j ACCEPT\n",
       {"chain INPUT policy DROP"}},
      {"policy drop, port accepted",
       ":INPUT DROP [0:0]\n-A INPUT -p udp --dport 2055 -j ACCEPT\n",
       {}},
      {"final drop, no accept",
       "-A INPUT -p tcp --dport 22 -j ACCEPT\n-A INPUT -j DROP\n",
       {"chain INPUT ends in \"-A INPUT -j DROP\""}},
      {"conditional drop of everything", "-A INPUT -m conntrack --ctstate INVALID -j DROP\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Blockers(ReadIptablesSave(c.listing, 2055)), c.blockers) << c.name;
  }
}

TEST(FirewallRules, NftRuleset) {
  // Each case supplies only the body of this chain. Without a hook line its name is enough to
  // treat it as input.
  const std::string head = "table inet filter {\n\tchain input {\n";
  const std::string tail = "\t}\n}\n";
  struct Case {
    const char* name;
    std::string rules;
    std::vector<std::string> blockers;
  };
  // The last case keeps the chain name input but hooks output, and nothing is reported: the hook
  // counts for more than the name. In the final drop case the counter words do not make the rule
  // conditional, whereas the accept for established connections does not open the port.
  const Case cases[] = {
      {"drop for the port", "\t\tudp dport 2055 drop\n", {"udp dport 2055 drop"}},
      {"reject in a set",
       "\t\tudp dport { 53, 2055 } counter packets 0 bytes 0 reject\n",
       {"udp dport { 53, 2055 } counter packets 0 bytes 0 reject"}},
      {"th dport range",
       "\t\tmeta l4proto udp th dport 2000-3000 drop\n",
       {"meta l4proto udp th dport 2000-3000 drop"}},
      {"all udp", "\t\tip protocol udp drop\n", {"ip protocol udp drop"}},
      {"negated port", "\t\tudp dport != 2055 drop\n", {}},
      {"tcp only", "\t\ttcp dport 2055 drop\n", {}},
      {"accept", "\t\tudp dport 2055 accept\n", {}},
      {"policy drop",
       "\t\ttype filter hook input priority filter; policy drop;\n\t\ttcp dport 22 accept\n",
       {"chain input policy drop"}},
      {"policy drop, port accepted",
       "\t\ttype filter hook input priority filter; policy drop;\n\t\tudp dport 2055 accept\n",
       {}},
      {"final drop",
       "\t\tct state established accept\n\t\tcounter packets 5 bytes 300 drop\n",
       {"chain input ends in \"counter packets 5 bytes 300 drop\""}},
      {"output hook",
       "\t\ttype filter hook output priority filter; policy drop;\n\t\tudp dport 2055 drop\n",
       {}},
  };
  for (const Case& c : cases) {
    // The second argument is the port under test, the same 2055 that the rules name.
    EXPECT_EQ(Blockers(ReadNftRuleset(head + c.rules + tail, 2055)), c.blockers) << c.name;
  }
}

}  // namespace
}  // namespace doctor
