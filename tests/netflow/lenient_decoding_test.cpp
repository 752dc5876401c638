// Datagrams as real exporters send them, written byte by byte from RFC 3954, 7011, 7012 and 7270
// and from the vendors' published formats: the decoder takes what they mean, not a fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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
using test_support::RecordCollector;

// The tests here feed the decoder under this one address, so the templates and figures they build
// up belong to a single exporter.
const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
constexpr std::int64_t kReceiveNs = 1'718'360'130'000'000'000;

class LenientDecodingTest : public ::testing::Test {
 protected:
  // The ExactBuffer temporary lives until the end of the full expression, so the span stays valid
  // while Decode runs and dangles afterwards.
  DatagramSummary Feed(const Bytes& datagram) {
    return decoder_.Decode(kExporter, ExactBuffer(datagram).span(), kReceiveNs, sink_);
  }
  ExporterFigures Figures() const { return decoder_.FiguresOf(kExporter); }

  // Shared by the Feed calls of one test, so a template from one datagram decodes the data of a
  // later one. GoogleTest builds a new fixture for each test, which starts the figures from zero.
  FlowDecoder decoder_;
  // Collects across Feed calls: the indices and counts below run over the whole test, not the last
  // datagram.
  RecordCollector sink_;
};

// Source address, port, protocol and bytes: 11 bytes a record.
Bytes Flow(std::uint8_t last_octet) {
  return Cat({Bytes{10, 0, 0, last_octet}, Be(1000 + last_octet, 2), Be(17, 1), Be(1500, 4)});
}

Bytes TenFlows() {
  Bytes records;
  for (std::uint8_t i = 1; i <= 10; ++i) {
    records = Cat({records, Flow(i)});
  }
  return records;
}

// The {0, 0} entry must take no bytes from the record while the fields behind it keep their
// places. The tenth record then starts at byte 99 of 110 and reads port 1010; a shift of even one
// byte would change the port and the byte count.
TEST_F(LenientDecodingTest, AV9FieldOfTypeZeroAndLengthZeroIsAnEmptyField) {
  const DatagramSummary summary = Feed(FlowDatagram::V9()
                                           .Template(256, {{8, 4}, {0, 0}, {7, 2}, {4, 1}, {1, 4}})
                                           .Data(256, TenFlows())
                                           .Build());

  EXPECT_FALSE(summary.malformed);
  ASSERT_EQ(sink_.records.size(), 10u);
  EXPECT_EQ(sink_.records[9].Value("sourceIPv4Address"), "10.0.0.10");
  EXPECT_EQ(sink_.records[9].Value("sourceTransportPort"), "1010");
  EXPECT_EQ(sink_.records[9].Value("octetDeltaCount"), "1500");
  EXPECT_EQ(Figures().malformed_datagrams, 0u);
}

// The v9 options record is 4 + 1 = 5 bytes because its scope takes none, and the 3 zeros behind it
// are too short for another record. The three templates counted are 257, 256 and the IPFIX 258.
// Options records go into the figures and not to the sink, which therefore holds just the two
// flows.
TEST_F(LenientDecodingTest, AnOptionsTemplateWithAnEmptyScopeIsLearnedAndTheSetsAfterItRead) {
  // As a Juniper SRX sends it: scope "System" of length 0, then a data template, then data.
  const DatagramSummary summary = Feed(FlowDatagram::V9()
                                           .OptionsTemplate(257, {{1, 0}}, {{34, 4}, {35, 1}})
                                           .Template(256, {{8, 4}, {7, 2}, {4, 1}, {1, 4}})
                                           .Data(257, Cat({Be(1000, 4), Be(2, 1), Bytes(3)}))
                                           .Data(256, Cat({Flow(1), Flow(2)}))
                                           .Build());
  // IPFIX says the same with a scope count of 0.
  Feed(FlowDatagram::Ipfix(5)
           .OptionsTemplate(258, {}, {{305, 4}, {306, 4}})
           .Data(258, Cat({Be(1, 4), Be(99, 4)}))
           .Build());

  EXPECT_FALSE(summary.malformed);
  EXPECT_EQ(sink_.records.size(), 2u);
  const ExporterFigures figures = Figures();
  EXPECT_EQ(figures.templates_known, 3u);
  EXPECT_EQ(figures.options_records, 2u);
  EXPECT_EQ(figures.sampling_interval, 100u);  // the IPFIX one came last: 1 in 100
  // Still the value from the v9 record: the IPFIX record has no algorithm field, and learning an
  // interval from it does not clear the known one.
  EXPECT_EQ(figures.sampling_algorithm, 2u);
  EXPECT_EQ(figures.malformed_datagrams, 0u);
}

// The broken sets stand before and between the good ones, so decoding has to go on after each. In
// the second, 3 + 4 = 7 bytes would fit in the 8 that follow, but 3 is not a multiple of the four
// bytes a field definition takes. Two broken sets in one datagram still count as one malformed
// datagram.
TEST_F(LenientDecodingTest, ASetThatCannotBeDecodedSpoilsOnlyItself) {
  const DatagramSummary summary =
      Feed(FlowDatagram::V9()
               .Set(0, Cat({Be(300, 2), Be(0, 2)}))  // a template with no fields
               .Template(256, {{8, 4}, {7, 2}, {4, 1}, {1, 4}})
               .Set(1, Cat({Be(301, 2), Be(3, 2), Be(4, 2), Bytes(8)}))  // lengths not fields
               .Data(256, Cat({Flow(1), Flow(2), Flow(3)}))
               .Build());

  EXPECT_TRUE(summary.malformed);
  EXPECT_EQ(sink_.records.size(), 3u);
  EXPECT_EQ(Figures().templates_known, 1u);
  EXPECT_EQ(Figures().malformed_datagrams, 1u);
}

// Each sampling definition of an options record, with the interval it gives.
struct SamplingCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  Bytes datagram;
  std::uint64_t interval = 0;
  // Empty when the record carries no algorithm, which the figures must then report as absent, not
  // as 0.
  std::optional<std::uint64_t> algorithm;
};

// Each datagram carries its options template ahead of the one record that uses it. The second case
// gives (1 + 255) / 1 = 256. In the third the record is 4 + 1 + 1 + 4 = 10 bytes, the last 2 are
// padding, and the sampler's mode 2 is expected as the algorithm.
std::vector<SamplingCase> SamplingCases() {
  return {
      // RFC 3954: SAMPLING_INTERVAL and SAMPLING_ALGORITHM, scoped to the interface.
      {"V9SamplingIntervalAndAlgorithm",
       FlowDatagram::V9()
           .OptionsTemplate(300, {{2, 4}}, {{34, 4}, {35, 1}})
           .Data(300, Cat({Be(3, 4), Be(512, 4), Be(1, 1)}))
           .Build(),
       512, 1},
      // RFC 7270: samplingPacketInterval and samplingPacketSpace; 1 taken, 255 skipped.
      {"IpfixPacketIntervalAndSpace",
       FlowDatagram::Ipfix()
           .OptionsTemplate(300, {{149, 4}}, {{305, 4}, {306, 4}})
           .Data(300, Cat({Be(0, 4), Be(1, 4), Be(255, 4)}))
           .Build(),
       256, std::nullopt},
      // Cisco's flow sampler, scoped to the system: FLOW_SAMPLER_ID, mode, random interval.
      {"V9FlowSamplerById",
       FlowDatagram::V9()
           .OptionsTemplate(300, {{1, 4}}, {{48, 1}, {49, 1}, {50, 4}})
           .Data(300, Cat({Be(0, 4), Be(3, 1), Be(2, 1), Be(1000, 4), Bytes(2)}))
           .Build(),
       1000, 2},
  };
}

class SamplingOptionsTest : public LenientDecodingTest,
                            public ::testing::WithParamInterface<SamplingCase> {};

// The sink stays empty because an options record describes the exporter and is no flow; its values
// show up in the figures alone.
TEST_P(SamplingOptionsTest, GiveTheExportersSamplingInterval) {
  const DatagramSummary summary = Feed(GetParam().datagram);
  EXPECT_FALSE(summary.malformed);
  EXPECT_TRUE(sink_.records.empty());
  EXPECT_EQ(Figures().options_records, 1u);
  EXPECT_EQ(Figures().sampling_interval, GetParam().interval);
  EXPECT_EQ(Figures().sampling_algorithm, GetParam().algorithm);
}

INSTANTIATE_TEST_SUITE_P(Cases, SamplingOptionsTest, ::testing::ValuesIn(SamplingCases()),
                         [](const auto& param_info) { return param_info.param.name; });

// The bytes of this datagram were checked against tshark's NetFlow dissector.
TEST_F(LenientDecodingTest, FlowsNameTheSamplerThatTookThem) {
  Feed(FlowDatagram::V9()
           .OptionsTemplate(300, {{1, 4}}, {{48, 1}, {49, 1}, {50, 4}})
           .Template(256, {{8, 4}, {48, 1}, {1, 4}})
           .Data(300, Cat({Be(0, 4), Be(3, 1), Be(2, 1), Be(100, 4), Bytes(2)}))
           .Data(256, Cat({Bytes{10, 0, 0, 1}, Be(3, 1), Be(700, 4), Bytes(3)}))
           .Build());

  ASSERT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(sink_.records[0].Value("samplerId"), "3");
  EXPECT_EQ(sink_.records[0].Value("octetDeltaCount"), "700");
}

// Length 65535 in a template marks a variable-length field, and the third number of a definition
// is the enterprise number. The first record is 15 bytes: 4 and "eth0", then 42, then 255, a
// two-byte 3 and "dns". The second is 6 bytes, and its zero-length name is an empty value that
// still keeps its place. Unknown enterprise fields are named "e", enterprise, dot, element.
TEST_F(LenientDecodingTest, VariableLengthFieldsTakeEitherLengthFormAndEnterpriseFieldsStay) {
  // RFC 7011 7: a length below 255 may also be written in the three-byte form.
  Feed(FlowDatagram::Ipfix()
           .Template(300, {{82, 65535}, {1, 4, 29305}, {96, 65535}})
           .Data(300, Cat({Be(4, 1), Bytes{'e', 't', 'h', '0'}, Be(42, 4), Be(255, 1), Be(3, 2),
                           Bytes{'d', 'n', 's'}, Be(0, 1), Be(7, 4), Be(0, 1)}))
           .Build());

  ASSERT_EQ(sink_.records.size(), 2u);
  EXPECT_EQ(sink_.records[0].Value("interfaceName"), "eth0");
  EXPECT_EQ(sink_.records[0].Value("e29305.1"), "42");
  EXPECT_EQ(sink_.records[0].Value("applicationName"), "dns");
  EXPECT_EQ(sink_.records[1].Value("interfaceName"), "");
  EXPECT_EQ(sink_.records[1].Value("e29305.1"), "7");
}

// Both domains define template 256, and domain 2 does so after domain 1. Were templates keyed by
// id alone, the two bytes of port 123 would meet a three-byte record layout. records[0] is port 53
// from the first datagram.
TEST_F(LenientDecodingTest, TwoObservationDomainsOfOneExporterKeepTheirOwnTemplates) {
  Feed(FlowDatagram::Ipfix(1).Template(256, {{7, 2}}).Data(256, Be(53, 2)).Build());
  Feed(FlowDatagram::Ipfix(2).Template(256, {{11, 2}, {4, 1}}).Build());
  Feed(FlowDatagram::Ipfix(1).Data(256, Be(123, 2)).Build());
  Feed(FlowDatagram::Ipfix(2).Data(256, Cat({Be(443, 2), Be(6, 1)})).Build());

  ASSERT_EQ(sink_.records.size(), 3u);
  EXPECT_EQ(sink_.records[1].domain, 1u);
  EXPECT_EQ(sink_.records[1].Value("sourceTransportPort"), "123");
  EXPECT_EQ(sink_.records[2].domain, 2u);
  EXPECT_EQ(sink_.records[2].Value("destinationTransportPort"), "443");
  EXPECT_EQ(Figures().templates_known, 2u);
}

// Sets take effect in the order they stand in the message, so the withdrawal already applies to
// the data set behind it. That set counts as waiting for a template, not as malformed, and the
// record decoded before the withdrawal stays.
TEST_F(LenientDecodingTest, AWithdrawnTemplateNoLongerDecodesItsData) {
  Feed(FlowDatagram::Ipfix().Template(256, {{7, 2}}).Data(256, Be(1, 2)).Build());
  const DatagramSummary summary =
      Feed(FlowDatagram::Ipfix().Withdrawal(256).Data(256, Be(2, 2)).Build());

  EXPECT_FALSE(summary.malformed);
  EXPECT_EQ(sink_.records.size(), 1u);
  EXPECT_EQ(Figures().templates_known, 0u);
  EXPECT_EQ(Figures().waiting_sets, 1u);
}

}  // namespace
}  // namespace netflow
