/*
 * Feeds hand-built IPFIX datagrams from one exporter to a decoder and checks what happens to data
 * sets whose template is not known yet. Such a set is held until its template comes, until it is
 * more than ten minutes old, or until newer sets push it out. Time is the receive time passed with
 * a datagram, so the tests move the clock by feeding, and the counters tell which way a set left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "netflow/flow_decoder.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/record_collector.h"

namespace netflow {
namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::ExactBuffer;
using test_support::FlowDatagram;
using test_support::RecordCollector;

const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
constexpr std::int64_t kT0 = 1'718'360'130'000'000'000;
constexpr std::int64_t kMinuteNs = 60'000'000'000;

Bytes PortData(std::uint16_t template_id, std::uint16_t port) {
  return FlowDatagram::Ipfix().Data(template_id, Be(port, 2)).Build();
}

// Element 7 with a length of 2 is sourceTransportPort, so this template reads one port from the
// two bytes PortData writes.
Bytes PortTemplate(std::uint16_t template_id) {
  return FlowDatagram::Ipfix().Template(template_id, {{7, 2}}).Build();
}

class WaitingRoomTest : public ::testing::Test {
 protected:
  explicit WaitingRoomTest(WaitingRoomLimits limits = {}) : decoder_(limits) {}
  void Feed(const Bytes& datagram, std::int64_t receive_ns) {
    // The ExactBuffer ends with this statement, so a set that is held must not point into it.
    decoder_.Decode(kExporter, ExactBuffer(datagram).span(), receive_ns, sink_);
  }

  FlowDecoder decoder_;
  RecordCollector sink_;
};

TEST_F(WaitingRoomTest, DataBeforeItsTemplateInTheSameDatagramIsDecoded) {
  Feed(FlowDatagram::Ipfix().Data(256, Be(1234, 2)).Template(256, {{7, 2}}).Build(), kT0);

  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].Value("sourceTransportPort"), "1234");
  EXPECT_TRUE(decoder_.Waiting().empty());
}

TEST_F(WaitingRoomTest, HeldSetsAreDecodedInOrderWithTheReceiveTimeTheyCameWith) {
  Feed(PortData(256, 1), kT0);
  Feed(FlowDatagram::Ipfix().Data(256, Bytes{0, 2, 0, 3}).Build(), kT0 + kMinuteNs);
  Feed(PortData(257, 4), kT0 + kMinuteNs);

  const std::vector<WaitingEntry> waiting = decoder_.Waiting();
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].key.template_id, 256);
  EXPECT_EQ(waiting[0].tally.sets, 2u);
  // Only the sets' contents count, not their headers: 2 bytes from the first set and 4 from the
  // second, which holds two records.
  EXPECT_EQ(waiting[0].tally.bytes, 6u);
  EXPECT_EQ(waiting[1].tally.sets, 1u);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets, 3u);

  Feed(PortTemplate(256), kT0 + 2 * kMinuteNs);
  ASSERT_EQ(sink_.records.size(), 3u);
  EXPECT_EQ(sink_.records[0].Value("sourceTransportPort"), "1");
  EXPECT_EQ(sink_.records[0].receive_utc_ns, kT0);
  EXPECT_EQ(sink_.records[2].Value("sourceTransportPort"), "3");
  EXPECT_EQ(sink_.records[2].receive_utc_ns, kT0 + kMinuteNs);
  EXPECT_EQ(decoder_.Waiting().size(), 1u);
}

TEST_F(WaitingRoomTest, SetsOlderThanTenMinutesAreCountedAsExpired) {
  Feed(PortData(256, 1), kT0);
  Feed(PortData(257, 2), kT0 + kMinuteNs);
  // Template 300 has nothing waiting; it is fed only to bring a later receive time.
  Feed(PortTemplate(300), kT0 + 10 * kMinuteNs);  // exactly ten minutes: still held
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets, 2u);

  Feed(PortTemplate(300), kT0 + 10 * kMinuteNs + 1);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets, 1u);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets_expired, 1u);

  // A template arriving late finds its set expired, even out of receive order.
  Feed(PortTemplate(257), kT0 + 11 * kMinuteNs + 1);
  // The set for 257 came at one minute and is now ten minutes and 1 ns old, so it expires before
  // the template can release it.
  EXPECT_TRUE(sink_.records.empty());
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets_expired, 2u);
  EXPECT_TRUE(decoder_.Waiting().empty());
}

class BoundedWaitingRoomTest : public WaitingRoomTest {
 protected:
  BoundedWaitingRoomTest() : WaitingRoomTest(WaitingRoomLimits{.max_sets = 3, .max_bytes = 7}) {}
};

TEST_F(BoundedWaitingRoomTest, TheOldestSetsAreEvictedAndCounted) {
  for (std::uint16_t port = 1; port <= 5; ++port) {
    Feed(PortData(256, port), kT0);  // 2 bytes each: the set limit binds
  }
  // Sets 4 and 5 each push out the oldest one, leaving ports 3, 4 and 5 with 6 of the 7 bytes.
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets, 3u);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets_evicted, 2u);

  Feed(FlowDatagram::Ipfix().Data(257, Bytes{0, 1, 0, 2, 0, 3}).Build(), kT0);  // bytes bind
  // With the 6 new bytes, 12 are held; dropping one or two old sets leaves 10 or 8, so all three
  // go.
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets, 1u);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets_evicted, 5u);

  Feed(FlowDatagram::Ipfix().Data(258, Bytes(8)).Build(), kT0);  // larger than all the room
  // A set of 8 bytes can never fit in 7, so it alone is counted as evicted and the set for 257
  // stays, as its three records show below.
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets_evicted, 6u);

  Feed(PortTemplate(257), kT0);
  EXPECT_EQ(sink_.records.size(), 3u);
  EXPECT_EQ(decoder_.WaitingLossesTotal().evicted, 6u);
}

}  // namespace
}  // namespace netflow
