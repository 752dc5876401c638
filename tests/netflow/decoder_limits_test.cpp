/*
 * Feeds hand-built datagrams to a FlowDecoder that is given small limits, and checks which
 * templates, held data sets and exporters' figures it gives up and how it counts each loss. A test
 * calls Start to set the limits, then Feed for each datagram, and reads the outcome from the
 * decoder or from the records in the shared sink. Receive and expiry times are passed in by the
 * tests, so ageing is checked without waiting.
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
using test_support::FieldDef;
using test_support::FlowDatagram;
using test_support::RecordCollector;

constexpr std::int64_t kT0 = 1'718'360'130'000'000'000;
constexpr std::int64_t kMinuteNs = 60'000'000'000;

ExporterAddress Exporter(std::uint8_t host, std::uint16_t port = 2055) {
  return {.address = IpAddress::V4({192, 0, 2, host}), .port = port};
}

// Field 7 is sourceTransportPort; repeating it gives a template of any field count, which is what
// the field limits measure.
std::vector<FieldDef> PortFields(std::size_t count) {
  return std::vector<FieldDef>(count, FieldDef{.id = 7, .length = 2});
}

Bytes V9Template(std::uint16_t id, std::size_t fields = 1, std::uint32_t source_id = 0) {
  return FlowDatagram::V9(source_id).Template(id, PortFields(fields)).Build();
}

Bytes IpfixTemplate(std::uint16_t id, std::size_t fields = 1) {
  return FlowDatagram::Ipfix().Template(id, PortFields(fields)).Build();
}

Bytes V9Data(std::uint16_t id, std::uint16_t port) {
  return FlowDatagram::V9().Data(id, Be(port, 2)).Build();
}

class DecoderLimitsTest : public ::testing::Test {
 protected:
  // Replaces the whole decoder, templates and figures included, so it has to come before the first
  // Feed of a test.
  void Start(DecoderLimits limits) { decoder_ = FlowDecoder(limits); }
  void Feed(const Bytes& datagram, std::int64_t receive_ns = kT0,
            const ExporterAddress& exporter = Exporter(7)) {
    // The temporary ExactBuffer lives until the end of this statement, so its span is valid during
    // Decode and no longer.
    decoder_.Decode(exporter, ExactBuffer(datagram).span(), receive_ns, sink_);
  }
  // Returns a copy, so it has to be called again after each further Feed or Expire.
  const DecoderLosses Losses() const { return decoder_.LimitFigures().losses; }

  FlowDecoder decoder_;
  RecordCollector sink_;
};

TEST_F(DecoderLimitsTest, TemplatesBeyondTheStreamLimitEvictTheLeastRecentlyDefined) {
  Start({.templates = {.per_stream = 2}});
  Feed(V9Template(256));
  Feed(V9Template(257));
  Feed(V9Template(256));  // defined again: now the most recent
  Feed(V9Template(258));
  Feed(V9Template(256, 1, 9));  // another source ID is another stream
  // Source ID 0 keeps 256 and 258, and source ID 9 has its own 256. Redefining 256 had left 257 as
  // the oldest, so 257 made room for 258.
  EXPECT_EQ(decoder_.TemplateCount(), 3u);
  EXPECT_EQ(Losses().templates.evicted, 1u);

  Feed(V9Data(257, 1));
  Feed(V9Data(256, 2));
  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].Value("sourceTransportPort"), "2");
  EXPECT_EQ(decoder_.Waiting().size(), 1u);  // 257's data waits for it
}

TEST_F(DecoderLimitsTest, TheTotalLimitsEvictAcrossExportersOldestFirst) {
  // Three templates, or six fields, in all.
  Start({.templates = {.total = 3, .total_fields = 6}});
  // All of these arrive at kT0, so "oldest" can only come from the order of arrival, not from the
  // receive times.
  Feed(V9Template(256), kT0, Exporter(1));
  Feed(V9Template(256), kT0, Exporter(2));
  Feed(V9Template(257), kT0, Exporter(1));
  Feed(V9Template(256), kT0, Exporter(1));
  Feed(V9Template(256), kT0, Exporter(3));
  // Exporter 1's second 256 moved that template behind exporter 2's, which was then the oldest
  // when exporter 3's arrived.
  EXPECT_EQ(decoder_.FiguresOf(Exporter(2)).templates_known, 0u);
  EXPECT_EQ(decoder_.FiguresOf(Exporter(1)).templates_known, 2u);

  Feed(IpfixTemplate(300, 4), kT0, Exporter(4));  // the field limit binds: one more goes
  EXPECT_EQ(decoder_.TemplateCount(), 3u);
  // Exporter 1's 257 was next to go. The rest hold 1 + 1 + 4 = 6 fields in three templates,
  // exactly at both limits.
  EXPECT_EQ(decoder_.Templates().Fields(), 6u);
  EXPECT_EQ(decoder_.FiguresOf(Exporter(1)).templates_known, 1u);
  EXPECT_EQ(Losses().templates.evicted, 2u);
}

TEST_F(DecoderLimitsTest, ATemplateWithTooManyFieldsIsRefusedAndReplacesNoneOfItsOwn) {
  Start({.templates = {.fields_per_template = 3}});
  Feed(IpfixTemplate(256, 3));
  Feed(IpfixTemplate(256, 4));  // the exporter redefined 256: the old definition is void
  Feed(FlowDatagram::Ipfix().Data(256, Be(5, 2)).Build());
  EXPECT_EQ(decoder_.TemplateCount(), 0u);
  EXPECT_EQ(Losses().templates.refused, 1u);
  EXPECT_TRUE(sink_.records.empty());
  // The set is held for a new definition instead of being read with the three-field layout, which
  // the exporter has given up.
  EXPECT_EQ(decoder_.Waiting().size(), 1u);
}

TEST_F(DecoderLimitsTest, TemplatesNotDefinedAgainAgeOutAlsoByTheClock) {
  Start({.templates = {.max_age_ns = 30 * kMinuteNs}});
  // The exporter moves to another source port; its old port's templates stay behind.
  Feed(V9Template(256), kT0, Exporter(7, 40000));
  Feed(V9Template(256), kT0 + 20 * kMinuteNs, Exporter(7, 40001));
  // The first template is exactly 30 minutes old here and stays; one nanosecond more expires it,
  // while the second is only ten minutes old.
  decoder_.Expire(kT0 + 30 * kMinuteNs);
  EXPECT_EQ(decoder_.TemplateCount(), 2u);
  decoder_.Expire(kT0 + 30 * kMinuteNs + 1);
  EXPECT_EQ(decoder_.FiguresOf(Exporter(7, 40000)).templates_known, 0u);
  EXPECT_EQ(decoder_.FiguresOf(Exporter(7, 40001)).templates_known, 1u);
  EXPECT_EQ(Losses().templates.expired, 1u);
}

TEST_F(DecoderLimitsTest, SendersFiguresAreBoundedByCountAndAge) {
  Start({.exporters = 2, .exporter_max_age_ns = 30 * kMinuteNs});
  Feed(V9Template(256), kT0, Exporter(1));
  Feed(V9Template(256), kT0, Exporter(2));
  Feed(V9Template(256), kT0, Exporter(1));
  Feed(V9Template(256), kT0, Exporter(3));
  // Exporter 1 sent again after exporter 2, so exporter 2 was the one forgotten when a third
  // sender came.
  EXPECT_EQ(decoder_.Exporters(), (std::vector<ExporterAddress>{Exporter(1), Exporter(3)}));
  EXPECT_EQ(Losses().exporters_forgotten, 1u);

  decoder_.Expire(kT0 + 31 * kMinuteNs);
  EXPECT_TRUE(decoder_.Exporters().empty());
  // The two remaining senders age out together and add to the one dropped by count: 1 + 2 = 3.
  EXPECT_EQ(Losses().exporters_forgotten, 3u);
}

TEST_F(DecoderLimitsTest, LossesOfForgottenSendersStayInTheTotal) {
  Start({.waiting = {.max_sets = 1, .loss_entries = 2}});
  for (std::uint8_t host = 1; host <= 4; ++host) {
    Feed(V9Data(256, host), kT0, Exporter(host));  // each evicts the one before
  }
  // Hosts 1, 2 and 3 each lose their set to the next host. With room for two loss entries host 1's
  // is dropped, yet the total still counts its loss.
  EXPECT_EQ(Losses().waiting.evicted, 3u);
  EXPECT_EQ(Losses().loss_entries_forgotten, 1u);
  EXPECT_EQ(decoder_.WaitingSets().LossEntries(), 2u);
  EXPECT_EQ(decoder_.FiguresOf(Exporter(1)).waiting_sets_evicted, 0u);
  EXPECT_EQ(decoder_.FiguresOf(Exporter(3)).waiting_sets_evicted, 1u);
}

TEST_F(DecoderLimitsTest, HeldSetsExpireByTheClockWithoutAnotherDatagram) {
  Start({});
  Feed(V9Data(256, 1));
  // One nanosecond past ten minutes from receipt; the call to Expire alone must drop the set.
  decoder_.Expire(kT0 + 10 * kMinuteNs + 1);
  EXPECT_TRUE(decoder_.Waiting().empty());
  EXPECT_EQ(Losses().waiting.expired, 1u);
}

}  // namespace
}  // namespace netflow
