/*
 * Runs whole datagrams through a FlowDecoder and checks the records that reach the sink, the
 * summary Decode returns and the figures kept for each exporter. The fixture holds one decoder and
 * one sink for a test, so a template from one Feed serves the data of later ones and the figures
 * add up over all of them. The v5 tests also use sinks of their own, to see records handed over in
 * typed form and the export delay worked out on the way. The rest cover v9 and IPFIX: options
 * records, templates replaced or withdrawn, and data sets that wait for a template.
 */
#include "netflow/flow_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "netflow/v5/v5_record.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/record_collector.h"
#include "tools/netflow_v5_writer.h"

namespace netflow {
namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::CollectedRecord;
using test_support::ExactBuffer;
using test_support::FieldDef;
using test_support::FlowDatagram;
using test_support::RecordCollector;

const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
constexpr std::int64_t kReceiveNs = 1'718'360'130'250'000'000;

// sourceIPv4Address, destinationIPv4Address, ports, protocol, octets, packets, start, end (v9).
const std::vector<FieldDef> kV9Fields = {{8, 4}, {12, 4}, {7, 2},  {11, 2}, {4, 1},
                                         {1, 4}, {2, 4},  {22, 4}, {21, 4}};

// The values must follow kV9Fields in order and width, 29 bytes a record, because a data set
// carries no field marks of its own. The fixed last two are the flow's start at 4000 ms and end at
// 9000 ms of uptime.
Bytes V9Record(std::uint8_t last_octet, std::uint16_t source_port) {
  return Cat({Bytes{10, 0, 0, last_octet}, Bytes{10, 0, 0, 200}, Be(source_port, 2), Be(80, 2),
              Be(6, 1), Be(5000, 4), Be(7, 4), Be(4000, 4), Be(9000, 4)});
}

class FlowDecoderTest : public ::testing::Test {
 protected:
  DatagramSummary Feed(const Bytes& datagram, std::int64_t receive_ns = kReceiveNs,
                       const ExporterAddress& exporter = kExporter) {
    // The exact-size buffer is gone once this statement ends, so the collected records have to own
    // whatever the tests read from them later.
    return decoder_.Decode(exporter, ExactBuffer(datagram).span(), receive_ns, sink_);
  }
  const std::vector<CollectedRecord>& records() const { return sink_.records; }

  FlowDecoder decoder_;
  RecordCollector sink_;
};

TEST_F(FlowDecoderTest, V9TemplateAndDataGiveRecordsWithIanaNames) {
  // The template set stands before the data set in the same datagram, so the records can be
  // decoded at once. The count of 3 is one template and two data records, as a v9 header counts
  // both kinds.
  const DatagramSummary summary = Feed(FlowDatagram::V9(7)
                                           .Template(256, kV9Fields)
                                           .Data(256, Cat({V9Record(1, 1234), V9Record(2, 1235)}))
                                           .Count(3)
                                           .Build());

  EXPECT_EQ(summary.version, 9);
  EXPECT_EQ(summary.header_count, 3);
  // Data records alone are counted here, hence 2 against the header's 3.
  EXPECT_EQ(summary.records, 2u);
  EXPECT_FALSE(summary.malformed);
  ASSERT_EQ(records().size(), 2u);
  const CollectedRecord& first = records()[0];
  EXPECT_EQ(first.version, 9);
  // For v9 the domain is the header's source ID.
  EXPECT_EQ(first.domain, 7u);
  EXPECT_EQ(first.template_id, 256);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"sourceIPv4Address", "10.0.0.1"}, {"destinationIPv4Address", "10.0.0.200"},
      {"sourceTransportPort", "1234"},   {"destinationTransportPort", "80"},
      {"protocolIdentifier", "6"},       {"octetDeltaCount", "5000"},
      {"packetDeltaCount", "7"},         {"flowStartSysUpTime", "4000"},
      {"flowEndSysUpTime", "9000"}};
  EXPECT_EQ(first.fields, expected);
  EXPECT_EQ(records()[1].Value("sourceTransportPort"), "1235");

  // Placed against the header's uptime of 10000 ms, as v5 is.
  const FlowSummary& flow = first.summary;
  // The start at 4000 is 10000 - 4000 = 6000 ms before receipt and the end at 9000 is 1000 ms
  // before it.
  EXPECT_EQ(flow.start, (FlowMoment{.kind = FlowMoment::Kind::kBeforeReceipt, .ms = 6000}));
  EXPECT_EQ(flow.end, (FlowMoment{.kind = FlowMoment::Kind::kBeforeReceipt, .ms = 1000}));
  EXPECT_EQ(flow.protocol, 6);
  EXPECT_EQ(flow.bytes, 5000u);
  EXPECT_EQ(flow.packets, 7u);
  EXPECT_EQ(flow.destination.port, 80);
}

TEST_F(FlowDecoderTest, V5RecordsCarryTheSameNamesAsV9) {
  // The same flow as V9Record(1, 1234), so both versions can be held to the same names and values.
  const nf5::FlowRecord v5{.srcaddr = {10, 0, 0, 1},
                           .dstaddr = {10, 0, 0, 200},
                           .dPkts = 7,
                           .dOctets = 5000,
                           .First = 4000,
                           .Last = 9000,
                           .srcport = 1234,
                           .dstport = 80,
                           .prot = 6};
  nf5::Header header;
  header.SysUptime = 10000;
  header.sampling_interval = 0x4000 | 100;  // mode 1, 1 in 100
  // The span views the single record in place, as an array of one.
  Feed(nf5::EncodeDatagram(header, std::span(&v5, 1)));

  ASSERT_EQ(records().size(), 1u);
  const CollectedRecord& record = records()[0];
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"sourceIPv4Address", "10.0.0.1"},
                                                        {"sourceTransportPort", "1234"},
                                                        {"protocolIdentifier", "6"},
                                                        {"octetDeltaCount", "5000"},
                                                        {"packetDeltaCount", "7"},
                                                        {"flowStartSysUpTime", "4000"},
                                                        {"flowEndSysUpTime", "9000"}}) {
    EXPECT_EQ(record.Value(name), value) << name;
  }
  // Placed as in the v9 test: 10000 - 4000 = 6000 ms before receipt.
  EXPECT_EQ(record.summary.start.ms, 6000);
  EXPECT_EQ(decoder_.FiguresOf(kExporter).sampling_interval, 100u);
}

// A sink that keeps the typed view of each v5 record beside its general record.
class V5Views final : public FlowRecordSink {
 public:
  // Not called for v5 records here, because OnV5Record takes each of them by returning true.
  void OnFlowRecord(const FlowRecord& record) override { general.OnFlowRecord(record); }
  bool OnV5Record(const V5Record& record) override {
    typed.push_back(record.LineFields());
    header_counts.push_back(record.HeaderCount());
    uptimes.push_back(record.Context().sys_uptime_ms);
    // The size is read after the push, so it is odd for records 0 and 2 and even for 1 and 3.
    if (typed.size() % 2 == 1) {  // every other one only: the list is made when asked
      general.OnFlowRecord(record.General());
    }
    return true;  // taken: no general record follows
  }
  std::vector<FlowRecordFields> typed;
  std::vector<std::uint16_t> header_counts;
  std::vector<std::uint32_t> uptimes;
  RecordCollector general;
};

TEST_F(FlowDecoderTest, V5RecordsComeTypedAndAsGeneralRecordsWhenAsked) {
  // Port, octets and end differ from record to record, so a record read from the wrong offset or
  // handed over twice would show up.
  std::vector<nf5::FlowRecord> flows(5);
  for (std::size_t i = 0; i < flows.size(); ++i) {
    flows[i].srcaddr = {10, 0, 0, static_cast<std::uint8_t>(i)};
    flows[i].srcport = static_cast<std::uint16_t>(1000 + i);
    flows[i].dOctets = static_cast<std::uint32_t>(100 * i);
    flows[i].First = 1000;
    flows[i].Last = static_cast<std::uint32_t>(2000 + i);
  }
  V5Views sink;
  const Bytes datagram = nf5::EncodeDatagram({.count = 4, .SysUptime = 5000}, flows);  // 5 held
  decoder_.Decode(kExporter, ExactBuffer(datagram).span(), kReceiveNs, sink);

  ASSERT_EQ(sink.typed.size(), 4u);  // the header's count, not what the datagram holds
  // The header's count and uptime come with each record, so a sink needs no separate call to learn
  // them.
  for (std::size_t i = 0; i < sink.typed.size(); ++i) {
    EXPECT_EQ(sink.typed[i].srcport, 1000 + i);
    EXPECT_EQ(sink.typed[i].dOctets, 100 * i);
    EXPECT_EQ(sink.typed[i].Last, 2000 + i);
    EXPECT_EQ(sink.header_counts[i], 4);
    EXPECT_EQ(sink.uptimes[i], 5000u);
  }
  // Records 0 and 2, each the record it was handed over as.
  ASSERT_EQ(sink.general.records.size(), 2u);
  EXPECT_EQ(sink.general.records[0].Value("sourceTransportPort"), "1000");
  // The second general record is flow 2, not flow 1: asking for the general form must give the
  // record in hand, not the next one in line.
  EXPECT_EQ(sink.general.records[1].Value("sourceTransportPort"), "1002");
  EXPECT_EQ(sink.general.records[1].Value("sourceIPv4Address"), "10.0.0.2");
  EXPECT_EQ(sink.general.records[1].Value("flowEndSysUpTime"), "2002");
}

// SysUptime minus the newest complete record's Last, wrapping with the 32-bit uptime, worked out
// while the records are handed over: with a sink that takes them or one that only counts.
TEST_F(FlowDecoderTest, V5ExportDelayIsTheNewestRecordsAgeAtExport) {
  struct Case {
    const char* name;
    std::uint32_t uptime;
    std::vector<std::uint32_t> lasts;
    std::optional<std::uint16_t> count;  // unset: that of the records
    // Signed, because a flow may end after the header's uptime, and unset when there is no record
    // to measure.
    std::optional<std::int32_t> delay;
  };
  // Differences are taken in 32 bits: 0xFFFFFF00 is 256 ms before the wrap, so at an uptime of 100
  // it is 356 ms old. Across the wrap the newest Last is 50, not the larger 0xFFFFFFFF, which is
  // 101 ms old. The last two cases differ in what limits the look: a count of 1 hides the 9900,
  // and a count of 2 over one record leaves only the 9000.
  const std::vector<Case> cases = {
      {"ends at export", 10'000, {10'000}, std::nullopt, 0},
      {"newest in the middle", 10'000, {8000, 9500, 8000}, std::nullopt, 500},
      {"uptime wrapped after the end", 100, {0xFFFFFF00u}, std::nullopt, 356},
      {"newest across the wrap", 100, {0xFFFFFF00u, 50, 0xFFFFFFFFu}, std::nullopt, 50},
      {"ends after the header: as is", 1000, {1500}, std::nullopt, -500},
      {"no records, no delay", 1000, {}, std::nullopt, std::nullopt},
      {"only the counted records", 10'000, {9000, 9900}, 1, 1000},
      {"only the complete records", 10'000, {9000}, 2, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<nf5::FlowRecord> records(c.lasts.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      records[i].Last = c.lasts[i];
    }
    const Bytes datagram = nf5::EncodeDatagram({.count = c.count, .SysUptime = c.uptime}, records);
    RecordCollector taking;
    RecordCounting counting;
    // Both sinks must see the same delay, so it cannot depend on whether a sink takes the typed
    // records.
    for (FlowRecordSink* sink : std::initializer_list<FlowRecordSink*>{&taking, &counting}) {
      // A new decoder for each sink, so that no figures carry over from the run before.
      FlowDecoder decoder;
      const DatagramSummary summary =
          decoder.Decode(kExporter, ExactBuffer(datagram).span(), kReceiveNs, *sink);
      EXPECT_EQ(summary.export_delay_ms, c.delay);
    }
    // A decode that feeds no figures is spared the look at every record's end.
    struct NoDelay final : RecordCollector {
      // Refusing the delay leaves export_delay_ms unset even for datagrams that hold records.
      bool WantsExportDelay() const override { return false; }
    } without_figures;
    FlowDecoder decoder;
    EXPECT_FALSE(
        decoder.Decode(kExporter, ExactBuffer(datagram).span(), kReceiveNs, without_figures)
            .export_delay_ms);
    // Without the delay the records must still all arrive: as many as the count states or the
    // datagram holds, whichever is less.
    EXPECT_EQ(without_figures.records.size(),
              std::min<std::size_t>(c.count.value_or(c.lasts.size()), c.lasts.size()));
  }
}

TEST_F(FlowDecoderTest, IpfixReadsVariableLengthAndEnterpriseFields) {
  // At 300 bytes the name is too long for a one-byte length, which can state at most 254.
  const std::string long_name(300, 'n');
  // A template length of 65535 means that each record states the field's length itself: one byte,
  // as the 4 before "eth0", or 255 followed by two bytes, as for the 300-byte name. The third
  // number in {7, 2, 9} is an enterprise number, so this element 7 is not IANA's source port.
  Feed(FlowDatagram::Ipfix()
           .Template(300, {{8, 4}, {82, 65535}, {7, 2, 9}, {96, 65535}})
           .Data(300, Cat({Bytes{10, 0, 0, 1}, Be(4, 1), Bytes{'e', 't', 'h', '0'}, Be(0x0102, 2),
                           Be(255, 1), Be(long_name.size(), 2),
                           Bytes(long_name.begin(), long_name.end())}))
           .Build());

  ASSERT_EQ(records().size(), 1u);
  const CollectedRecord& record = records()[0];
  EXPECT_EQ(record.version, 10);
  EXPECT_EQ(record.Value("interfaceName"), "eth0");
  // 0x0102 is 258. The field must be stepped over by its template length, or the name after it
  // would be read from the wrong place.
  EXPECT_EQ(record.Value("e9.7"), "258");  // skipped by its length, kept unnamed
  EXPECT_EQ(record.Value("applicationName"), long_name);
}

TEST_F(FlowDecoderTest, IpfixTimesAreAbsolute) {
  // NTP time has seconds since 1900 in the high half, so 2'208'988'800 is added to the Unix
  // seconds. The low half is a binary fraction: 0x80000000 is half a second. The shift binds
  // tighter than the |, so the fraction lands in the low 32 bits.
  const std::uint64_t ntp_start = (std::uint64_t{1'718'360'124} + 2'208'988'800) << 32 | 0x80000000;
  Feed(FlowDatagram::Ipfix()
           .Template(256, {{156, 8}, {153, 8}})
           .Data(256, Cat({Be(ntp_start, 8), Be(1'718'360'129'500, 8)}))
           .Build());

  ASSERT_EQ(records().size(), 1u);
  const FlowSummary& flow = records()[0].summary;
  // The half second comes out as 500 ms, giving 1'718'360'124'500.
  EXPECT_EQ(flow.start, (FlowMoment{.kind = FlowMoment::Kind::kUtc, .ms = 1'718'360'124'500}));
  EXPECT_EQ(flow.end, (FlowMoment{.kind = FlowMoment::Kind::kUtc, .ms = 1'718'360'129'500}));
  // The text is in nanoseconds since 1970, not the raw NTP number.
  EXPECT_EQ(records()[0].Value("flowStartNanoseconds"), "1718360124500000000");
}

TEST_F(FlowDecoderTest, OptionsRecordsFeedTheExportersFiguresAndGiveNoRecord) {
  // Scope field 1 is followed by the sampling interval (34) and algorithm (35): 1 in 100,
  // algorithm 2.
  Feed(FlowDatagram::V9()
           .OptionsTemplate(257, {{1, 4}}, {{34, 4}, {35, 1}})
           .Data(257, Cat({Be(0, 4), Be(100, 4), Be(2, 1)}))
           .Build());
  // The options set with the system's start time (160) stands before the flow data, so the start
  // is known when the flow's uptimes are placed. An IPFIX header has no uptime that could serve
  // instead.
  Feed(FlowDatagram::Ipfix()
           .OptionsTemplate(258, {{149, 4}}, {{160, 8}, {305, 4}, {306, 4}})
           .Data(258, Cat({Be(0, 4), Be(1'718'360'000'000, 8), Be(1, 4), Be(9, 4)}))
           .Template(256, {{22, 4}, {21, 4}})
           .Data(256, Cat({Be(4000, 4), Be(9000, 4)}))
           .Build());

  const ExporterFigures figures = decoder_.FiguresOf(kExporter);
  EXPECT_EQ(figures.options_records, 2u);
  // The later record wins over the v9 interval of 100: 1 packet taken and 9 skipped is 1 in 10.
  EXPECT_EQ(figures.sampling_interval, 10u);  // 1 taken, 9 skipped
  // The second options record names no algorithm, so the 2 from the v9 one stays.
  EXPECT_EQ(figures.sampling_algorithm, 2u);
  EXPECT_EQ(figures.system_init_ms, 1'718'360'000'000u);
  // Options templates count as well: 257 from v9, then 258 and 256 from IPFIX.
  EXPECT_EQ(figures.templates_known, 3u);
  // The only flow record: IPFIX uptimes placed from the exporter's start.
  ASSERT_EQ(records().size(), 1u);
  // The start is the exporter's start plus 4000 ms: 1'718'360'000'000 + 4000.
  EXPECT_EQ(records()[0].summary.start,
            (FlowMoment{.kind = FlowMoment::Kind::kUtc, .ms = 1'718'360'004'000}));
  EXPECT_EQ(records()[0].summary.end,
            (FlowMoment{.kind = FlowMoment::Kind::kUtc, .ms = 1'718'360'009'000}));
}

TEST_F(FlowDecoderTest, ATemplateArrivingAgainReplacesTheOldDefinition) {
  Feed(FlowDatagram::Ipfix().Template(256, {{7, 2}}).Data(256, Be(1234, 2)).Build());
  // The same ID now has another layout of 3 bytes, so reading its data with the old 2-byte one
  // would give a wrong port.
  Feed(FlowDatagram::Ipfix()
           .Template(256, {{11, 2}, {4, 1}})
           .Data(256, Cat({Be(80, 2), Be(17, 1)}))
           .Build());

  ASSERT_EQ(records().size(), 2u);
  EXPECT_EQ(records()[0].Value("sourceTransportPort"), "1234");
  EXPECT_EQ(records()[1].Value("destinationTransportPort"), "80");
  EXPECT_EQ(records()[1].Value("sourceTransportPort"), "<none>");
  EXPECT_EQ(decoder_.FiguresOf(kExporter).templates_known, 1u);
}

TEST_F(FlowDecoderTest, IpfixWithdrawalsRemoveOneTemplateOrAllOfAKind) {
  Feed(FlowDatagram::Ipfix()
           .Template(256, {{7, 2}})
           .Template(257, {{7, 2}})
           .Template(258, {{7, 2}})
           .OptionsTemplate(259, {{149, 4}}, {{34, 4}})
           .Build());
  Feed(FlowDatagram::Ipfix().Withdrawal(256).Build());
  // Two data templates and the options template are left.
  EXPECT_EQ(decoder_.FiguresOf(kExporter).templates_known, 3u);

  // A withdrawal that names set ID 2 instead of a template removes the data templates and leaves
  // the options template, hence the 1 below.
  Feed(FlowDatagram::Ipfix().Withdrawal(2).Build());  // all data templates
  EXPECT_EQ(decoder_.FiguresOf(kExporter).templates_known, 1u);

  // Data for a withdrawn template waits for a new definition.
  Feed(FlowDatagram::Ipfix().Data(257, Be(1234, 2)).Build());
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(decoder_.FiguresOf(kExporter).waiting_sets, 1u);

  // Set ID 3 does the same for options templates; true makes it an options withdrawal.
  Feed(FlowDatagram::Ipfix().Withdrawal(3, true).Build());  // all options templates
  EXPECT_EQ(decoder_.FiguresOf(kExporter).templates_known, 0u);
}

TEST_F(FlowDecoderTest, TemplatesBelongToTheirExporterAndDomain) {
  // Only the port differs from kExporter, which is enough to make it another exporter with
  // templates of its own.
  const ExporterAddress other_port{.address = kExporter.address, .port = 2056};
  const ExporterAddress v6{
      .address = IpAddress::V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
      .port = 2055};
  Feed(FlowDatagram::Ipfix(1).Template(256, {{7, 2}}).Build());
  // This set and the next three each miss the template by one thing: the domain, the port, the
  // address or the version. All four must wait and give no record.
  Feed(FlowDatagram::Ipfix(2).Data(256, Be(1, 2)).Build());
  Feed(FlowDatagram::Ipfix(1).Data(256, Be(2, 2)).Build(), kReceiveNs, other_port);
  Feed(FlowDatagram::Ipfix(1).Data(256, Be(3, 2)).Build(), kReceiveNs, v6);
  Feed(FlowDatagram::V9(1).Data(256, Be(4, 2)).Build());  // v9 and IPFIX keep apart
  EXPECT_TRUE(records().empty());

  // The version, exporter and domain now match those of the template, so this set alone is
  // decoded.
  Feed(FlowDatagram::Ipfix(1).Data(256, Be(5, 2)).Build());
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].Value("sourceTransportPort"), "5");
  EXPECT_EQ(decoder_.Waiting().size(), 4u);
  // kExporter is listed once although four of the datagrams came from it, as domain and version
  // are not part of an exporter's address.
  EXPECT_EQ(decoder_.Exporters(), (std::vector<ExporterAddress>{kExporter, other_port, v6}));
}

TEST_F(FlowDecoderTest, CountsDatagramsRecordsAndUnsupportedVersionsPerExporter) {
  Feed(FlowDatagram::V9().Template(256, kV9Fields).Data(256, V9Record(1, 1)).Build());
  // The version can be read, so this counts as unsupported rather than malformed.
  Feed(Cat({Be(7, 2), Bytes(40)}));  // NetFlow v7: not decoded
  // One byte cannot even hold the version, so this one counts as malformed.
  Feed(Bytes{0});

  const ExporterFigures figures = decoder_.FiguresOf(kExporter);
  // Datagrams that could not be decoded are counted too: one good, one unsupported and one
  // malformed.
  EXPECT_EQ(figures.datagrams, 3u);
  EXPECT_EQ(figures.records, 1u);
  EXPECT_EQ(figures.unsupported_datagrams, 1u);
  EXPECT_EQ(figures.malformed_datagrams, 1u);
}

}  // namespace
}  // namespace netflow
