// Putting fragmented IPv4 datagrams back together, within bounds.

#include "capture/ip_udp/ipv4_reassembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "capture/ip_udp/ip_udp.h"
#include "tests/support/capture_frames.h"

namespace capture {
namespace {

using test_support::Bytes;

// Times passed to the reassembly are in nanoseconds.
constexpr std::int64_t kSecond = 1'000'000'000;

// A UDP datagram of `size` payload bytes to port 2055, cut into pieces of `piece` bytes (a
// multiple of 8) of the IP payload, as a router would.
std::vector<Bytes> Fragments(std::size_t size, std::size_t piece, std::uint8_t seed = 0,
                             const std::string& source = "192.0.2.7") {
  Bytes payload(size);
  std::iota(payload.begin(), payload.end(), seed);
  // The UDP header adds 8 bytes before the cut. So 3000 bytes in pieces of 800 give 800, 800, 800
  // and 608, and 2000 in pieces of 1000 give 1000, 1000 and a last piece of only 8.
  const Bytes udp = test_support::Udp(4000, 2055, payload);
  std::vector<Bytes> pieces;
  for (std::size_t at = 0; at < udp.size(); at += piece) {
    const std::size_t length = std::min(piece, udp.size() - at);
    const Bytes part(udp.begin() + static_cast<std::ptrdiff_t>(at),
                     udp.begin() + static_cast<std::ptrdiff_t>(at + length));
    // IPv4 counts fragment offsets in units of 8 bytes, so pieces of 800 start at 0, 100, 200 and
    // 300. The "more" flag is set on each piece but the last, which is how the end of the datagram
    // is known.
    pieces.push_back(test_support::Ipv4(
        source, "192.0.2.1", 17, part,
        {.offset_units = static_cast<std::uint16_t>(at / 8), .more = at + length < udp.size()}));
  }
  return pieces;
}

// Parses the rebuilt packet as a real one, so a damaged IP or UDP header shows up here and not
// only a wrong payload.
Bytes PayloadOf(std::span<const std::uint8_t> packet) {
  const IpUdp udp = FindUdpInIpPacket(kEtherTypeIpv4, packet);
  EXPECT_EQ(udp.kind, IpUdp::Kind::kUdp);
  EXPECT_EQ(udp.destination_port, 2055);
  return Bytes(udp.payload.begin(), udp.payload.end());
}

// The same pattern as Fragments writes. It repeats every 256 bytes, which no piece size here is a
// multiple of, so pieces put in the wrong place change the result.
Bytes Expected(std::size_t size, std::uint8_t seed = 0) {
  Bytes payload(size);
  std::iota(payload.begin(), payload.end(), seed);
  return payload;
}

TEST(Ipv4Reassembly, RebuildsTheDatagramWhateverTheOrderAndRepeats) {
  struct Case {
    const char* name;
    std::vector<std::size_t> order;  // indexes of the 4 pieces as they arrive
  };
  for (const Case& c : std::vector<Case>{{"in order", {0, 1, 2, 3}},
                                         {"reversed", {3, 2, 1, 0}},
                                         {"first last", {1, 2, 3, 0}},
                                         {"a piece twice", {0, 1, 1, 2, 3}}}) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> pieces = Fragments(3000, 800);
    ASSERT_EQ(pieces.size(), 4u);
    Ipv4Reassembly reassembly;
    std::optional<Bytes> rebuilt;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const Bytes& piece = pieces[c.order[i]];
      ASSERT_TRUE(Ipv4Reassembly::IsFragment(piece));
      const auto whole = reassembly.Add(piece, kSecond);
      // Only the final arrival may complete the datagram. With a piece repeated there are five
      // arrivals, and the repeat at index 2 must neither finish it nor spoil it.
      ASSERT_EQ(whole.has_value(), i + 1 == c.order.size()) << "after piece " << i;
      if (whole) {
        // The result must no longer be marked as a fragment, or a caller would send it back for
        // reassembly.
        EXPECT_FALSE(Ipv4Reassembly::IsFragment(*whole));
        rebuilt = PayloadOf(*whole);
      }
    }
    EXPECT_EQ(rebuilt, Expected(3000));
    // A finished datagram leaves nothing behind, so finished ones do not eat into the bounds.
    EXPECT_EQ(reassembly.HeldDatagrams(), 0u);
    EXPECT_EQ(reassembly.HeldBytes(), 0u);
  }
}

TEST(Ipv4Reassembly, KeepsDatagramsFromDifferentSendersApart) {
  // The two sets differ in their source address and in their seed, so a piece joined to the wrong
  // sender's datagram would show in the payload.
  const std::vector<Bytes> one = Fragments(2000, 1000, 1, "192.0.2.7");
  const std::vector<Bytes> two = Fragments(2000, 1000, 2, "192.0.2.8");
  Ipv4Reassembly reassembly;
  EXPECT_FALSE(reassembly.Add(one[0], 0));
  EXPECT_FALSE(reassembly.Add(two[0], 0));
  EXPECT_FALSE(reassembly.Add(two[1], 0));
  // The datagram begun second is finished first, while the other stays half done and must survive
  // that.
  const auto second = reassembly.Add(two[2], 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(PayloadOf(*second), Expected(2000, 2));
  EXPECT_FALSE(reassembly.Add(one[1], 0));
  const auto first = reassembly.Add(one[2], 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(PayloadOf(*first), Expected(2000, 1));
}

TEST(Ipv4Reassembly, GivesUpADatagramAfterTheTimeOut) {
  const std::vector<Bytes> pieces = Fragments(2000, 1000);
  Ipv4Reassembly reassembly(Ipv4Reassembly::Limits{.time_out_ns = 30 * kSecond});
  EXPECT_FALSE(reassembly.Add(pieces[0], 0));
  EXPECT_FALSE(reassembly.Add(pieces[1], 0));
  // One second short of the limit, so the unfinished datagram must still be held.
  reassembly.Expire(29 * kSecond);
  EXPECT_EQ(reassembly.HeldDatagrams(), 1u);
  // The last piece comes too late: alone it makes nothing.
  EXPECT_FALSE(reassembly.Add(pieces[2], 31 * kSecond));
  // Expire was not called again after 29 s, so Add itself must have given up the old datagram,
  // judging by the time it was passed.
  EXPECT_EQ(reassembly.GivenUp(), 1u);
}

TEST(Ipv4Reassembly, TheOldestUnfinishedDatagramGivesWayToTheBounds) {
  // The limits not named keep their defaults, so only the byte bound can be what acts here.
  Ipv4Reassembly bytes_bound(Ipv4Reassembly::Limits{.most_bytes = 3000});
  const std::vector<Bytes> old_one = Fragments(2000, 1000, 1, "192.0.2.7");
  const std::vector<Bytes> new_one = Fragments(2000, 1000, 2, "192.0.2.8");
  EXPECT_FALSE(bytes_bound.Add(old_one[0], 0));
  EXPECT_FALSE(bytes_bound.Add(old_one[1], 0));
  // Brings the pieces' data to 3000 bytes, right at the bound. The later time, 1 against 0, marks
  // the other datagram as the oldest.
  EXPECT_FALSE(bytes_bound.Add(new_one[0], 1));
  EXPECT_FALSE(bytes_bound.Add(new_one[1], 1));  // 4000 bytes would be held: the old one goes
  EXPECT_LE(bytes_bound.HeldBytes(), 3000u);
  EXPECT_EQ(bytes_bound.GivenUp(), 1u);
  // The newer datagram lost nothing when the older one went, so its last 8 bytes complete it.
  EXPECT_TRUE(bytes_bound.Add(new_one[2], 2));
  // The first two pieces of this datagram are gone, so its last piece alone cannot complete it.
  EXPECT_FALSE(bytes_bound.Add(old_one[2], 2));

  Ipv4Reassembly count_bound(Ipv4Reassembly::Limits{.most_datagrams = 1});
  EXPECT_FALSE(count_bound.Add(old_one[0], 0));
  // With room for one datagram, the first piece of a new one pushes out the old one instead of
  // being refused.
  EXPECT_FALSE(count_bound.Add(new_one[0], 1));
  EXPECT_EQ(count_bound.HeldDatagrams(), 1u);
  EXPECT_FALSE(count_bound.Add(new_one[1], 1));
  EXPECT_TRUE(count_bound.Add(new_one[2], 1));
}

TEST(Ipv4Reassembly, PiecesThatCannotBelongTogetherAreDropped) {
  const std::vector<Bytes> pieces = Fragments(2000, 1000);
  Ipv4Reassembly reassembly;
  // The last piece comes first and fixes the end of the data at 2000 + 8 = 2008 bytes.
  EXPECT_FALSE(reassembly.Add(pieces[2], 0));
  // A second "last" piece that ends elsewhere: the datagram is dropped, not made up.
  Bytes other_end = pieces[2];
  other_end.resize(other_end.size() - 8);
  // Byte 3 is the low byte of the IPv4 total length, lowered to match the shortened packet. The
  // piece is consistent in itself but ends at 2000, against the 2008 already known.
  other_end[3] = static_cast<std::uint8_t>(other_end[3] - 8);
  EXPECT_FALSE(reassembly.Add(other_end, 0));
  EXPECT_FALSE(reassembly.Add(pieces[0], 0));
  // All three original pieces have now been offered, yet nothing may come out, because the clash
  // threw away the last one.
  EXPECT_FALSE(reassembly.Add(pieces[1], 0));
  EXPECT_GE(reassembly.GivenUp(), 1u);

  // A middle piece that is not a whole number of blocks, and one cut short of its length.
  Bytes odd = pieces[1];
  odd.pop_back();
  // Keeps the length honest, so the only fault is 999 bytes of data in a piece that is not the
  // last. With a 20-byte header 1020 is 0x3FC, so the low byte goes from 252 to 251 without a
  // borrow.
  odd[3] = static_cast<std::uint8_t>(odd[3] - 1);
  Ipv4Reassembly strict;
  EXPECT_FALSE(strict.Add(odd, 0));
  Bytes cut = pieces[1];
  // The length field is left alone here, so the header promises 100 bytes more than the packet
  // holds.
  cut.resize(cut.size() - 100);
  EXPECT_FALSE(strict.Add(cut, 0));
  // Both pieces are refused before anything is stored, so they take up no room.
  EXPECT_EQ(strict.HeldDatagrams(), 0u);
}

}  // namespace
}  // namespace capture
