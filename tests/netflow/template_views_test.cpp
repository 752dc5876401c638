// What the decoder keeps of each stream's templates, from datagrams written byte by byte after
// RFC 3954 and RFC 7011 (and Cisco's NSEL field list for the firewall template).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/record_collector.h"

namespace netflow {
namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::ExactBuffer;
using test_support::FieldDef;
using test_support::FlowDatagram;
using test_support::kSmallFlowFields;
using test_support::RecordCollector;
using test_support::SmallFlows;

constexpr std::int64_t kT0 = 1'718'360'130'000'000'000;
constexpr std::int64_t kSecondNs = 1'000'000'000;
const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
// Exporter, version and domain together name a stream. This one and the next differ in version
// alone, so the tests can show that equal template ids in them do not mix.
const TemplateStream kV9Stream{.exporter = kExporter, .version = 9, .domain = 0};
const TemplateStream kIpfixStream{.exporter = kExporter, .version = 10, .domain = 0};

// Each test starts with a decoder that knows no templates. The order and the times of the Feed
// calls are what build up the state it then reads.
class TemplateViewsTest : public ::testing::Test {
 protected:
  // The receive time is passed in, not read from a clock, so ages of minutes are tested without
  // waiting and the expected times are exact.
  void Feed(const Bytes& datagram, std::int64_t at_ns) {
    decoder_.Decode(kExporter, ExactBuffer(datagram).span(), at_ns, sink_);
  }
  // A missing template is recorded as a failure and an empty view returned, so the test goes on
  // and its later checks still report.
  TemplateView Template(const TemplateStream& stream, std::uint16_t id) const {
    for (const TemplateView& view : decoder_.TemplatesOf(stream).templates) {
      if (view.id == id) {
        return view;
      }
    }
    ADD_FAILURE() << "no template " << id;
    return {};
  }

  FlowDecoder decoder_;
  RecordCollector sink_;
};

TEST_F(TemplateViewsTest, ATemplateShowsItsFieldsTimesAndRecordsAndItsRefreshInterval) {
  // The data comes five seconds before its template, so these two records are held and decoded
  // once the next datagram defines template 256.
  Feed(FlowDatagram::V9().Data(256, SmallFlows(2)).Build(), kT0);  // waits for its template
  Feed(FlowDatagram::V9().Template(256, kSmallFlowFields).Data(256, SmallFlows(3)).Build(),
       kT0 + 5 * kSecondNs);
  Feed(FlowDatagram::V9().Template(256, kSmallFlowFields).Build(), kT0 + 65 * kSecondNs);

  const TemplateView view = Template(kV9Stream, 256);
  EXPECT_EQ(view.kind, TemplateKind::kData);
  EXPECT_EQ(view.state, TemplateState::kActive);
  // The time of the template's first arrival, not that of the data that waited for it.
  EXPECT_EQ(view.first_seen_ns, kT0 + 5 * kSecondNs);
  EXPECT_EQ(view.last_refreshed_ns, kT0 + 65 * kSecondNs);
  // The distance between the two arrivals, 65 s - 5 s. The second one has the same fields, so it
  // adds a definition but no redefinition.
  EXPECT_EQ(view.refresh_interval_ns, 60 * kSecondNs);
  EXPECT_EQ(view.definitions, 2u);
  EXPECT_EQ(view.records, 5u);  // the two held records, decoded when it came, count too
  EXPECT_EQ(view.redefinitions, 0u);
  // The sum of the field lengths; it is also what the byte counts of waiting sets are multiples
  // of, when they hold such records.
  EXPECT_EQ(view.record_length, 11u);
  // The fields include octetDeltaCount but no packet counter, so the gap is on the packet side
  // only.
  EXPECT_EQ(view.size_gap, SizeGap::kNoPacketCounter);
  ASSERT_EQ(view.fields.size(), 4u);
  EXPECT_EQ(view.fields[0].name, "sourceIPv4Address");
  EXPECT_EQ(view.fields[0].v9_name, "IPV4_SRC_ADDR");
  EXPECT_EQ(view.fields[0].length, 4u);
  EXPECT_EQ(view.fields[3].name, "octetDeltaCount");
  EXPECT_EQ(view.fields[3].v9_name, "IN_BYTES");
  EXPECT_TRUE(decoder_.TemplatesOf(kV9Stream).waiting.empty());

  // Counts without the fields' names, as the metrics want them.
  const std::vector<TemplateStreamView> counted = decoder_.TemplateViews(false);
  // Passing false leaves out the field lists; the number of fields and of records is still filled
  // in.
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_TRUE(counted[0].templates[0].fields.empty());
  EXPECT_EQ(counted[0].templates[0].defined_fields, 4u);
  EXPECT_EQ(counted[0].templates[0].records, 5u);
}

TEST_F(TemplateViewsTest, WaitingSetsShowTheirOldestAgeUntilTheirTemplateComes) {
  Feed(FlowDatagram::Ipfix().Data(300, SmallFlows(1)).Build(), kT0);
  Feed(FlowDatagram::Ipfix().Data(300, SmallFlows(2)).Data(301, SmallFlows(1)).Build(),
       kT0 + kSecondNs);
  // The same id from v9 is another stream's.
  Feed(FlowDatagram::V9().Data(300, SmallFlows(1)).Build(), kT0 + 2 * kSecondNs);

  const TemplateStreamView ipfix = decoder_.TemplatesOf(kIpfixStream);
  // One entry for each template id waited for, not for each set: ids 300 and 301.
  ASSERT_EQ(ipfix.waiting.size(), 2u);
  EXPECT_EQ(ipfix.waiting[0].template_id, 300u);
  EXPECT_EQ(ipfix.waiting[0].sets, 2u);
  // Two sets for template 300, with one and two records of 11 bytes: 11 + 22 = 33.
  EXPECT_EQ(ipfix.waiting[0].bytes, 33u);
  // Arrivals at 0 s and 1 s make the age that of the first; the later set does not move it.
  EXPECT_EQ(ipfix.waiting[0].oldest_ns, kT0);
  EXPECT_EQ(ipfix.waiting[1].oldest_ns, kT0 + kSecondNs);
  EXPECT_TRUE(ipfix.templates.empty());  // none ever came: nothing to say of them
  EXPECT_EQ(decoder_.TemplatesOf(kV9Stream).waiting.size(), 1u);
  // The IPFIX datagrams came first, yet the v9 stream is listed first: the list does not follow
  // arrival.
  EXPECT_EQ(decoder_.TemplateStreams(), (std::vector<TemplateStream>{kV9Stream, kIpfixStream}));

  // The oldest set ages out (held sets last 10 minutes); the next one is the oldest then.
  Feed(FlowDatagram::Ipfix().Data(300, SmallFlows(1)).Build(), kT0 + 600 * kSecondNs + 1);
  const TemplateStreamView later = decoder_.TemplatesOf(kIpfixStream);
  ASSERT_FALSE(later.waiting.empty());
  EXPECT_EQ(later.waiting[0].sets, 2u);
  EXPECT_EQ(later.waiting[0].oldest_ns, kT0 + kSecondNs);
}

TEST_F(TemplateViewsTest, RedefinitionsAreCountedWithTheirTimesAndTheTimesKeptAreBounded) {
  // Six more than the decoder keeps, so the oldest times must be dropped while the total goes on
  // counting.
  const std::size_t times = TemplateHistory::kRedefinitionTimesKept + 6;
  // The bound is inclusive: pass 0 defines the template and each of the passes 1 to `times`
  // redefines it, which gives times + 1 definitions and `times` redefinitions.
  for (std::size_t i = 0; i <= times; ++i) {
    // Two exporters behind one address with the same id: the fields flip.
    const std::vector<FieldDef> fields =
        i % 2 == 0 ? kSmallFlowFields : std::vector<FieldDef>{{8, 4}};
    Feed(FlowDatagram::Ipfix().Template(260, fields).Build(),
         kT0 + static_cast<std::int64_t>(i) * kSecondNs);
  }
  const TemplateView view = Template(kIpfixStream, 260);
  EXPECT_EQ(view.redefinitions, times);
  ASSERT_EQ(view.redefined_ns.size(), TemplateHistory::kRedefinitionTimesKept);
  EXPECT_EQ(view.redefined_ns.back(), kT0 + static_cast<std::int64_t>(times) * kSecondNs);
  // Redefinitions happen at the seconds 1 to kRedefinitionTimesKept + 6. Keeping the latest
  // kRedefinitionTimesKept of them drops the first six, so the list starts at second 7 whatever
  // the constant's value.
  EXPECT_EQ(view.redefined_ns.front(), kT0 + 7 * kSecondNs);
  EXPECT_EQ(view.definitions, times + 1);
}

TEST_F(TemplateViewsTest, AWithdrawnTemplateStaysInViewAndItsReuseIsNoRedefinition) {
  Feed(FlowDatagram::Ipfix()
           .Template(256, kSmallFlowFields)
           .Template(257, kSmallFlowFields)
           .OptionsTemplate(258, {{149, 4}}, {{34, 4}})
           .Build(),
       kT0);
  Feed(FlowDatagram::Ipfix().Withdrawal(256).Build(), kT0 + kSecondNs);
  // In IPFIX a withdrawal that names id 2, the set id of templates, covers the stream's data
  // templates and not its options templates.
  Feed(FlowDatagram::Ipfix().Withdrawal(2).Build(), kT0 + 2 * kSecondNs);  // all data templates

  const TemplateView withdrawn = Template(kIpfixStream, 256);
  EXPECT_EQ(withdrawn.state, TemplateState::kWithdrawn);
  // Template 256 was already gone when the withdrawal of second 2 arrived, so neither its count
  // nor its time changes; template 257 gets that later time.
  EXPECT_EQ(withdrawn.withdrawals, 1u);
  EXPECT_EQ(withdrawn.gone_ns, kT0 + kSecondNs);
  // The field list goes with the definition, while the number of fields stays for those who
  // describe the lost template.
  EXPECT_TRUE(withdrawn.fields.empty());
  EXPECT_EQ(withdrawn.defined_fields, 4u);
  EXPECT_EQ(Template(kIpfixStream, 257).gone_ns, kT0 + 2 * kSecondNs);
  EXPECT_EQ(Template(kIpfixStream, 258).state, TemplateState::kActive);  // options stay

  // The same id with other fields would count as a redefinition were the old template still in
  // force. After a withdrawal the exporter may give the id a new meaning, and the earlier
  // withdrawal stays on record.
  Feed(FlowDatagram::Ipfix().Template(256, {{8, 4}}).Build(), kT0 + 3 * kSecondNs);
  const TemplateView reused = Template(kIpfixStream, 256);
  EXPECT_EQ(reused.state, TemplateState::kActive);
  EXPECT_EQ(reused.redefinitions, 0u);
  EXPECT_EQ(reused.withdrawals, 1u);
}

TEST_F(TemplateViewsTest, TemplatesDroppedByTheLimitsSayWhy) {
  // A decoder of its own, as the limits are given at construction and the fixture's has the
  // defaults. One template per stream, four fields and 60 seconds let single datagrams reach each
  // limit.
  FlowDecoder small(DecoderLimits{
      .templates = {.per_stream = 1, .fields_per_template = 4, .max_age_ns = 60 * kSecondNs}});
  const auto feed = [&](const Bytes& datagram, std::int64_t at_ns) {
    small.Decode(kExporter, ExactBuffer(datagram).span(), at_ns, sink_);
  };
  // An id that is not listed also comes back as kActive, unlike with the fixture's Template(),
  // which records a failure.
  const auto state = [&](std::uint16_t id) {
    for (const TemplateView& view : small.TemplatesOf(kV9Stream).templates) {
      if (view.id == id) {
        return view.state;
      }
    }
    return TemplateState::kActive;
  };
  feed(FlowDatagram::V9().Template(256, kSmallFlowFields).Build(), kT0);
  // The stream has room for one template, so accepting 257 pushes out 256. The evicted one stays
  // in view with its reason.
  feed(FlowDatagram::V9().Template(257, kSmallFlowFields).Build(), kT0 + kSecondNs);
  EXPECT_EQ(state(256), TemplateState::kEvicted);
  // Five fields where four are allowed.
  feed(FlowDatagram::V9().Template(258, std::vector<FieldDef>(5, {7, 2})).Build(),
       kT0 + 2 * kSecondNs);
  EXPECT_EQ(state(258), TemplateState::kRefused);
  EXPECT_EQ(state(257), TemplateState::kActive);  // a refused one pushes nothing out
  // Template 257 was last sent at second 1, so it is 61 s old here and past the 60 s limit.
  small.Expire(kT0 + 62 * kSecondNs);
  EXPECT_EQ(state(257), TemplateState::kExpired);
}

TEST_F(TemplateViewsTest, OptionsScopesAreNamedAsV9NamesThemAndTheSamplerIsTheRatesSource) {
  // Cisco's v9 sampler options: scope System, then sampler id, mode and interval.
  Feed(FlowDatagram::V9()
           .OptionsTemplate(257, {{1, 4}}, {{48, 1}, {49, 1}, {50, 4}})
           .Data(257, Cat({Be(0x0A000001, 4), Be(3, 1), Be(2, 1), Be(512, 4)}))
           .Template(256, kSmallFlowFields)
           .Build(),
       kT0);
  // The ten data bytes are the scope's four, then sampler id 3, mode 2 and the interval 512. The
  // interval is field 50 of the options record, and the view names both that field and template
  // 257 as the source of the rate.
  const TemplateStreamView stream = decoder_.TemplatesOf(kV9Stream);
  EXPECT_EQ(stream.sampling.origin, SamplingOrigin::kOptionsRecord);
  EXPECT_EQ(stream.sampling.interval, 512u);
  EXPECT_EQ(stream.sampling.field, 50u);
  EXPECT_EQ(stream.sampling.sampler_id, 3u);
  EXPECT_EQ(stream.sampling.options_template, 257u);

  const TemplateView options = Template(kV9Stream, 257);
  EXPECT_EQ(options.kind, TemplateKind::kOptions);
  // An options template describes no flows, so it gets a reason of its own and is not judged by
  // the counters it lacks.
  EXPECT_EQ(options.size_gap, SizeGap::kOptionsTemplate);
  EXPECT_EQ(options.records, 1u);
  ASSERT_EQ(options.fields.size(), 4u);
  EXPECT_TRUE(options.fields[0].scope);
  // Scope fields have their own numbering in v9: type 1 is System here, while an ordinary field 1
  // would be octetDeltaCount. Looking a scope up in the field table would give it the wrong name.
  EXPECT_EQ(options.fields[0].name, "System");
  EXPECT_FALSE(options.fields[1].scope);
  EXPECT_EQ(options.fields[1].name, "samplerId");
  EXPECT_EQ(options.fields[1].v9_name, "FLOW_SAMPLER_ID");
  // Template 256 has no sampling field of its own, so the stream's options record answers for it.
  EXPECT_EQ(Template(kV9Stream, 256).sampling.origin, SamplingOrigin::kOptionsRecord);
}

TEST_F(TemplateViewsTest, SizeGapsAndUnknownFieldsOfEachTemplate) {
  struct Case {
    const char* name;
    std::vector<FieldDef> fields;
    SizeGap gap;
  };
  // Delta counters (1, 2) and total counters (85, 86) both fill the size. The event kinds are told
  // by their fields: 233 for the firewall template and 230 for the NAT one, but {233, 1} with
  // octets falls back to the ordinary check and lacks packets alone. In the last case field 1 is
  // 16 bytes long, too long to be read as a number, so the template counts as having no byte
  // counter though it names one.
  const std::vector<Case> cases = {
      {"octets and packets", {{8, 4}, {1, 8}, {2, 8}}, SizeGap::kNone},
      {"total counters", {{85, 8}, {86, 4}}, SizeGap::kNone},
      {"packets only", {{2, 4}}, SizeGap::kNoByteCounter},
      {"no counters", {{8, 4}, {12, 4}}, SizeGap::kNoCounters},
      // A firewall's NSEL event template (v9): its bytes per direction are no octet counters.
      {"NSEL",
       {{148, 4}, {8, 4}, {233, 1}, {33002, 2}, {231, 4}, {232, 4}, {323, 8}},
       SizeGap::kFirewallEvents},
      {"NAT events", {{8, 4}, {225, 4}, {230, 1}}, SizeGap::kNatEvents},
      // The size column shows octets: an event template that has them has a size.
      {"events with octets", {{233, 1}, {1, 8}}, SizeGap::kNoPacketCounter},
      {"a counter too long to read", {{1, 16}, {2, 4}}, SizeGap::kNoByteCounter},
  };
  // A new id for each case, from 256 up. With one shared id each template would redefine the one
  // before it.
  std::uint16_t id = 256;
  for (const Case& c : cases) {
    Feed(FlowDatagram::V9().Template(id, c.fields).Build(), kT0);
    EXPECT_EQ(Template(kV9Stream, id).size_gap, c.gap) << c.name;
    ++id;
  }

  Feed(FlowDatagram::Ipfix()
           .Template(300, {{8, 4}, {999, 2}, {.id = 1234, .length = 65535, .enterprise = 9}})
           .Build(),
       kT0);
  // Fields the decoder does not know still appear, named by number: "e999" without an enterprise,
  // "e9.1234" with enterprise 9. The length 65535 is IPFIX's mark for a variable length and is
  // shown as it was sent.
  const TemplateView unknown = Template(kIpfixStream, 300);
  ASSERT_EQ(unknown.fields.size(), 3u);
  EXPECT_TRUE(unknown.fields[0].known);
  EXPECT_EQ(unknown.fields[1].name, "e999");
  EXPECT_FALSE(unknown.fields[1].known);
  EXPECT_EQ(unknown.fields[2].name, "e9.1234");
  EXPECT_EQ(unknown.fields[2].enterprise, 9u);
  EXPECT_EQ(unknown.fields[2].length, 65535u);
  EXPECT_TRUE(unknown.fields[2].v9_name.empty());  // v9 names for v9 streams only
}

TEST_F(TemplateViewsTest, SamplingFromTheV5HeaderOrTheTemplateItselfOrNowhere) {
  // v5 header: version, count 0, uptime, secs, nsecs, sequence, engine 1/2, sampling mode 1 of
  // 1 in 100.
  const Bytes v5 = Cat({Be(5, 2), Be(0, 2), Be(1000, 4), Be(1'718'360'130, 4), Be(0, 4), Be(7, 4),
                        Be(1, 1), Be(2, 1), Be(0x4000 | 100, 2)});
  // A header without a single record is enough to learn the sampling rate.
  Feed(v5, kT0);
  // The domain is made of the two engine bytes, type 1 above id 2, which gives 0x0102. A lookup
  // with domain 0 would ask for another stream.
  const TemplateStream v5_stream{.exporter = kExporter, .version = 5, .domain = 0x0102};
  const TemplateStreamView header = decoder_.TemplatesOf(v5_stream);
  EXPECT_EQ(header.sampling.origin, SamplingOrigin::kV5Header);
  // The last two header bytes hold the mode in the top two bits and the interval in the lower 14:
  // 0x4000 | 100 is 0x4064, and without the mode bits 100 is left.
  EXPECT_EQ(header.sampling.interval, 100u);
  EXPECT_EQ(header.sampling.reported_ns, kT0);

  Feed(FlowDatagram::Ipfix()
           .Template(256, {{8, 4}, {34, 4}})
           .Template(257, kSmallFlowFields)
           .Build(),
       kT0);
  // Field 34 in the template means each record brings its own interval, so the template itself is
  // the source.
  EXPECT_EQ(Template(kIpfixStream, 256).sampling.origin, SamplingOrigin::kTemplateField);
  EXPECT_EQ(Template(kIpfixStream, 256).sampling.field, 34u);
  // The v5 rate learned above from the same exporter does not reach this template: sampling
  // belongs to a stream, and the IPFIX one has neither an options record nor this template a
  // sampling field.
  EXPECT_EQ(Template(kIpfixStream, 257).sampling.origin, SamplingOrigin::kNowhere);
}

}  // namespace
}  // namespace netflow
