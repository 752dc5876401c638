/*
 * Runs hand-built NetFlow v5, v9 and IPFIX datagrams through FlowDecoder and FlowReport and
 * compares the written lines with exact expected text. Most tests go through ReportLines, which
 * uses one report and one decoder for the whole list, so a template or held record from one
 * datagram reaches the later ones but never the next call. V5 text is also checked against the
 * window's own lines, and v5 JSON against lines made from the decoder's general records. Expected
 * local times hold only in a known zone, so those tests set a ScopedTimeZone before any line is
 * made.
 */
#include "report/flow_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/json_all_fields.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/line_list.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/window_lines_run.h"
#include "tools/netflow_v5_writer.h"

namespace netflow {
namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::ExactBuffer;
using test_support::FieldDef;
using test_support::FlowDatagram;
using test_support::ScopedTimeZone;

const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
// The 250 ms part matters: locale text drops it, ISO and UTC times keep it, so the expected lines
// show which form was used.
constexpr std::int64_t kReceiveNs = 1'718'352'930'250'000'000;  // 2024-06-14T08:15:30.250Z

// The patterns are spelled out, so the expected text does not depend on the date format of the
// machine. The report and the window run share them, which leaves only their own behaviour to
// differ.
DateTimeFormat WindowFormat() {
  return DateTimeFormat("%d.%m.%Y", "%H:%M:%S");
}

// The header line, if any, and every line the report writes for the datagrams.
std::vector<std::string> ReportLines(ReportOptions options, const std::vector<Bytes>& datagrams,
                                     std::int64_t receive_ns = kReceiveNs) {
  // Both objects must outlive the loop: a template learned from one datagram is needed to read
  // data in a later one.
  FlowReport report(options, WindowFormat());
  FlowDecoder decoder;
  test_support::LineList out;
  // JSON has no header line, so there the first element of the result is already a record.
  if (const auto header = report.HeaderLine()) {
    out.Push(*header);
  }
  for (const Bytes& datagram : datagrams) {
    // The temporary buffer lives until the end of this statement, so the span is valid only during
    // the call. Whatever is held for a later template cannot rely on it.
    report.Report(decoder, kExporter, ExactBuffer(datagram).span(), receive_ns, out);
  }
  return out.lines;
}

// The window's lines for the same datagrams, as its listener makes them, all handled at the
// receive time.
std::vector<std::string> WindowReport(ReportMode mode, const std::vector<Bytes>& datagrams) {
  // Nanoseconds are divided down to whole milliseconds for the clock. The conversion uses the zone
  // in force now, so a caller that wants a fixed zone has to set it first.
  const LocalDateTime t = LocalClock().ToLocal(kReceiveNs / 1'000'000);
  test_support::WindowLinesRun window(WindowFormat(), mode);
  test_support::LineList lines;
  // The header is pushed without a condition, so this list can be compared only with report output
  // that has a header too.
  lines.Push(HeaderLine(mode));
  for (const Bytes& datagram : datagrams) {
    window.Report(ExactBuffer(datagram).span(), kExporter, t, lines);
  }
  return lines.lines;
}

// Builds a v5 datagram whose header count may disagree with the records that follow. Without a
// count the header gives the real number of records; with one, V5(3, 2) announces three and
// carries two. With the default uptime of 10000 the flow starts 10000 - 4000 = 6000 ms and ends
// 10000 - 9000 = 1000 ms before the receive time.
Bytes V5(std::optional<std::uint16_t> count, std::size_t records, std::uint32_t uptime = 10000) {
  nf5::Header header;
  header.count = count;
  header.SysUptime = uptime;
  std::vector<nf5::FlowRecord> flows(records);
  for (std::size_t i = 0; i < records; ++i) {
    // The source port rises with the index, 1234, 1235 and so on, so a lost, doubled or reordered
    // record changes the lines. The cast is needed because braces refuse to narrow from size_t.
    flows[i] = nf5::FlowRecord{.srcaddr = {10, 0, 0, 1},
                               .dstaddr = {10, 0, 0, 200},
                               .dOctets = 5000,
                               .First = 4000,
                               .Last = 9000,
                               .srcport = static_cast<std::uint16_t>(1234 + i),
                               .dstport = 80};
  }
  return nf5::EncodeDatagram(header, flows);
}

// Well-formed datagrams of one and thirty records stand beside ones that announce more than they
// carry, end early or are not v5 at all. The report has to agree with the window on the bad ones
// as well.
std::vector<Bytes> V5Fixtures() {
  Bytes cut = V5(std::nullopt, 2);
  // Dropping one byte leaves the second record incomplete while the header still counts two.
  cut.resize(cut.size() - 1);
  return {V5(std::nullopt, 1),
          V5(std::nullopt, 30),
          V5(100, 1),
          V5(3, 2),
          V5(1, 0),
          cut,
          V5(std::nullopt, 1, 100),  // the uptime wrapped since the flow
          Bytes{0, 5, 0},
          FlowDatagram::V9().Count(3).Build()};
}

// Both sides of the first comparison run in whatever zone the process has, so it needs no fixed
// one. The literal lines below do.
TEST(FlowReportTest, V5TextIsTheWindowsReportByteForByte) {
  for (const ReportMode mode : {ReportMode::Packet, ReportMode::Flow}) {
    EXPECT_EQ(ReportLines({.view = mode}, V5Fixtures()), WindowReport(mode, V5Fixtures()));
  }
  // Berlin is two hours ahead of UTC in June, so 08:15:30.250Z reads 10:15:30. The start is 6000
  // ms earlier, 10:15:24.250, and the locale format drops the fraction.
  const ScopedTimeZone berlin("Europe/Berlin");
  EXPECT_EQ(ReportLines({.view = ReportMode::Flow}, {V5(std::nullopt, 1)}),
            (std::vector<std::string>{
                "time,start,end,source,destination,size",
                "14.06.2024 10:15:30,14.06.2024 10:15:24,14.06.2024 10:15:29,10.0.0.1:1234,"
                "10.0.0.200:80,5000"}));
}

// Pairs of element number and byte length. The order is the layout of the record, so the values in
// V9Flow must follow it exactly; note that 22, the flow's start, comes before 21, its end.
const std::vector<FieldDef> kV9Fields = {{8, 4}, {12, 4}, {7, 2},  {11, 2}, {4, 1},
                                         {1, 4}, {2, 4},  {22, 4}, {21, 4}};

// The count of 2 covers the template record and the data record, as v9 headers count both. The
// packet view prints this number. The times are uptime values, 4000 and 9000, and have to be
// turned into clock times by the report.
Bytes V9Flow() {
  return FlowDatagram::V9()
      .Template(256, kV9Fields)
      .Data(256, Cat({Bytes{10, 0, 0, 1}, Bytes{10, 0, 0, 200}, Be(1234, 2), Be(80, 2), Be(6, 1),
                      Be(5000, 4), Be(7, 4), Be(4000, 4), Be(9000, 4)}))
      .Count(2)
      .Build();
}

// Carries 2001:db8::1 and 2001:db8::2, with start and end as absolute milliseconds, so no uptime
// arithmetic applies. Their fractions, .000 and .999, differ from the .250 of the receive time,
// which shows that they come from the record itself.
Bytes IpfixV6Flow() {
  Bytes source(16), destination(16);
  source[0] = destination[0] = 0x20;
  source[1] = destination[1] = 0x01;
  source[2] = destination[2] = 0x0d;
  source[3] = destination[3] = 0xb8;
  source[15] = 1;
  destination[15] = 2;
  return FlowDatagram::Ipfix()
      .Template(256, {{27, 16}, {28, 16}, {7, 2}, {11, 2}, {1, 8}, {152, 8}, {153, 8}})
      .Data(256, Cat({source, destination, Be(40000, 2), Be(443, 2), Be(1046, 8),
                      Be(1'718'352'924'000, 8), Be(1'718'352'929'999, 8)}))
      .Build();
}

// One combination of output format and time mode with the complete output expected for it, header
// line included where the format has one. The name becomes the test's suffix, so it must be unique
// and made of letters and digits.
struct FormatCase {
  std::string name;
  OutputFormat format;
  TimeMode time;
  std::vector<std::string> lines;
};

class FlowFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FlowFormatTest, WritesFlowLinesExactly) {
  // Must come before ReportLines, since local times and UTC offsets are taken from the zone in
  // force. The UTC cases give the same lines without it.
  const ScopedTimeZone berlin("Europe/Berlin");
  const FormatCase& c = GetParam();
  // Both datagrams use template 256 in domain 0 of one exporter. Each brings its own definition
  // ahead of its data, so the IPFIX record is read with the IPv6 layout and not the earlier v9
  // one.
  EXPECT_EQ(ReportLines({.view = ReportMode::Flow, .format = c.format, .time = c.time},
                        {V9Flow(), IpfixV6Flow()}),
            c.lines);
}

constexpr const char* kFlowHeader = "time,start,end,source,destination,size";

// Locale time applies to text only: CSV with kLocale gives the same lines as text with kIso.
// Locale text cuts the fraction instead of rounding, so 10:15:29.999 becomes 10:15:29. JSON writes
// the computed start and end first and then the record's own fields, where v9 uptimes stay plain
// numbers and IPFIX milliseconds become timestamps.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowFormatTest,
    ::testing::Values(
        FormatCase{"TextLocale",
                   OutputFormat::kText,
                   TimeMode::kLocale,
                   {kFlowHeader,
                    "14.06.2024 10:15:30,14.06.2024 10:15:24,14.06.2024 10:15:29,10.0.0.1:1234,"
                    "10.0.0.200:80,5000",
                    "14.06.2024 10:15:30,14.06.2024 10:15:24,14.06.2024 10:15:29,"
                    "[2001:db8::1]:40000,[2001:db8::2]:443,1046"}},
        FormatCase{"TextIso",
                   OutputFormat::kText,
                   TimeMode::kIso,
                   {kFlowHeader,
                    "2024-06-14T10:15:30.250+02:00,2024-06-14T10:15:24.250+02:00,"
                    "2024-06-14T10:15:29.250+02:00,10.0.0.1:1234,10.0.0.200:80,5000",
                    "2024-06-14T10:15:30.250+02:00,2024-06-14T10:15:24.000+02:00,"
                    "2024-06-14T10:15:29.999+02:00,[2001:db8::1]:40000,[2001:db8::2]:443,1046"}},
        FormatCase{"CsvLocaleIsIso",
                   OutputFormat::kCsv,
                   TimeMode::kLocale,
                   {kFlowHeader,
                    "2024-06-14T10:15:30.250+02:00,2024-06-14T10:15:24.250+02:00,"
                    "2024-06-14T10:15:29.250+02:00,10.0.0.1:1234,10.0.0.200:80,5000",
                    "2024-06-14T10:15:30.250+02:00,2024-06-14T10:15:24.000+02:00,"
                    "2024-06-14T10:15:29.999+02:00,[2001:db8::1]:40000,[2001:db8::2]:443,1046"}},
        FormatCase{"CsvUtc",
                   OutputFormat::kCsv,
                   TimeMode::kUtc,
                   {kFlowHeader,
                    "2024-06-14T08:15:30.250Z,2024-06-14T08:15:24.250Z,2024-06-14T08:15:29.250Z,"
                    "10.0.0.1:1234,10.0.0.200:80,5000",
                    "2024-06-14T08:15:30.250Z,2024-06-14T08:15:24.000Z,2024-06-14T08:15:29.999Z,"
                    "[2001:db8::1]:40000,[2001:db8::2]:443,1046"}},
        FormatCase{
            "JsonUtc",
            OutputFormat::kJson,
            TimeMode::kUtc,
            {R"({"time":"2024-06-14T08:15:30.250Z","exporter":"192.0.2.7","exporterPort":2055,)"
             R"("version":9,"domain":0,"templateId":256,"start":"2024-06-14T08:15:24.250Z",)"
             R"("end":"2024-06-14T08:15:29.250Z","sourceIPv4Address":"10.0.0.1",)"
             R"("destinationIPv4Address":"10.0.0.200","sourceTransportPort":1234,)"
             R"("destinationTransportPort":80,"protocolIdentifier":6,"octetDeltaCount":5000,)"
             R"("packetDeltaCount":7,"flowStartSysUpTime":4000,"flowEndSysUpTime":9000})",
             R"({"time":"2024-06-14T08:15:30.250Z","exporter":"192.0.2.7","exporterPort":2055,)"
             R"("version":10,"domain":0,"templateId":256,"start":"2024-06-14T08:15:24.000Z",)"
             R"("end":"2024-06-14T08:15:29.999Z","sourceIPv6Address":"2001:db8::1",)"
             R"("destinationIPv6Address":"2001:db8::2","sourceTransportPort":40000,)"
             R"("destinationTransportPort":443,"octetDeltaCount":1046,)"
             R"("flowStartMilliseconds":"2024-06-14T08:15:24.000Z",)"
             R"("flowEndMilliseconds":"2024-06-14T08:15:29.999Z"})"}}),
    [](const auto& param_info) { return param_info.param.name; });

// Default options mean the packet view as locale text. The v9 count is 2, template included, while
// the IPFIX count is 1, the data records alone, because an IPFIX header has no record count.
TEST(FlowReportTest, PacketViewCountsIpfixRecordsAndWritesEveryFormat) {
  const ScopedTimeZone berlin("Europe/Berlin");
  const std::vector<Bytes> datagrams = {V9Flow(), IpfixV6Flow()};
  EXPECT_EQ(
      ReportLines({}, datagrams),
      (std::vector<std::string>{"time,version,count,peer", "14.06.2024 10:15:30,9,2,192.0.2.7",
                                "14.06.2024 10:15:30,10,1,192.0.2.7"}));
  EXPECT_EQ(
      ReportLines({.format = OutputFormat::kCsv, .time = TimeMode::kUtc}, datagrams),
      (std::vector<std::string>{"time,version,count,peer", "2024-06-14T08:15:30.250Z,9,2,192.0.2.7",
                                "2024-06-14T08:15:30.250Z,10,1,192.0.2.7"}));
  // The second datagram claims version 10 and a length of 99 but is four bytes long. It still gets
  // a line, with a count of 0 and malformed set to true.
  EXPECT_EQ(ReportLines({.format = OutputFormat::kJson, .time = TimeMode::kIso},
                        {IpfixV6Flow(), Bytes{0, 10, 0, 99}}),
            (std::vector<std::string>{
                R"({"time":"2024-06-14T10:15:30.250+02:00","exporter":"192.0.2.7",)"
                R"("exporterPort":2055,"version":10,"count":1,"malformed":false})",
                R"({"time":"2024-06-14T10:15:30.250+02:00","exporter":"192.0.2.7",)"
                R"("exporterPort":2055,"version":10,"count":0,"malformed":true})"}));
}

TEST(FlowReportTest, HeldRecordsAreWrittenWithTheReceiveTimeTheyCameWith) {
  FlowReport report(
      {.view = ReportMode::Flow, .format = OutputFormat::kCsv, .time = TimeMode::kUtc},
      WindowFormat());
  FlowDecoder decoder;
  test_support::LineList out;
  // This data set refers to template 256 before anything has defined it, so the decoder can only
  // hold it.
  const Bytes data = FlowDatagram::Ipfix().Data(256, Cat({Be(1234, 2), Be(99, 8)})).Build();
  const Bytes definition = FlowDatagram::Ipfix().Template(256, {{7, 2}, {1, 8}}).Build();
  report.Report(decoder, kExporter, ExactBuffer(data).span(), kReceiveNs, out);
  EXPECT_TRUE(out.lines.empty());
  // The definition arrives 90 seconds later and releases the record. The line must say
  // 08:15:30.250, when the data came, and not 08:17:00.250. Start, end, source and destination
  // stay empty: there is a source port but no address to go with it.
  report.Report(decoder, kExporter, ExactBuffer(definition).span(), kReceiveNs + 90'000'000'000,
                out);
  EXPECT_EQ(out.lines, std::vector<std::string>{"2024-06-14T08:15:30.250Z,,,,,99"});
}

// The lines of v5 records come from their typed fields; they are the lines the general records
// the decoder makes of them give, in JSON under both field choices.
TEST(FlowReportTest, V5JsonLinesAreThoseOfTheGeneralRecords) {
  // Receives the general records straight from the decoder and renders them without FlowReport,
  // which gives an independent expectation for the report's v5 path.
  class AllFieldsLines final : public FlowRecordSink {
   public:
    void OnFlowRecord(const FlowRecord& record) override {
      std::string line;
      AppendJsonAllFields(line, record, head_.For(record), times_);
      lines.push_back(line);
    }
    std::vector<std::string> lines;

   private:
    TimeText times_{TimeMode::kUtc, WindowFormat()};
    JsonRecordHead head_;
  };
  // These give 3 + 2 + 1 = 6 records: in the second datagram the header count of 2 leaves the
  // third record unread.
  const std::vector<Bytes> datagrams = {V5(std::nullopt, 3), V5(2, 3), V5(std::nullopt, 1, 100)};
  AllFieldsLines expected;
  FlowDecoder decoder;
  for (const Bytes& datagram : datagrams) {
    decoder.Decode(kExporter, ExactBuffer(datagram).span(), kReceiveNs, expected);
  }
  // Stops here if records are missing, so that two equally short lists cannot pass as a match.
  ASSERT_EQ(expected.lines.size(), 6u);
  for (const JsonFields fields : {JsonFields::kDefault, JsonFields::kAll}) {
    EXPECT_EQ(ReportLines({.view = ReportMode::Flow,
                           .format = OutputFormat::kJson,
                           .time = TimeMode::kUtc,
                           .fields = fields},
                          datagrams),
              expected.lines);
  }
}

TEST(FlowReportTest, IsoTimesCarryHalfHourOffsetsAndUtcDays) {
  // St. John's is two and a half hours behind UTC in June, so midnight UTC falls at 21:30 on the
  // day before. Both the date and the minutes of the offset have to follow.
  const ScopedTimeZone st_johns("America/St_Johns");
  std::string text;
  TimeText iso(TimeMode::kIso, WindowFormat());
  iso.Append(text, 1'718'323'200'000);  // 2024-06-14T00:00:00.000Z
  EXPECT_EQ(text, "2024-06-13T21:30:00.000-02:30");
  // Append adds to the string, so the first result has to be removed.
  text.clear();
  // One millisecond before 1970 must round down to the previous day. Division that rounds toward
  // zero would land on 1 January 1970 with a negative fraction.
  AppendIsoUtc(text, -1);
  EXPECT_EQ(text, "1969-12-31T23:59:59.999Z");
}

TEST(FlowReportTest, JsonWritesEveryValueKindSafely) {
  // Characters JSON must escape, a control byte, a valid two-byte UTF-8 letter (0xC3 0xA9) and a
  // lone 0xFF, which is not valid UTF-8 and comes out as U+FFFD.
  const Bytes name = {'a', '"', '\\', '\n', 0x01, 0xC3, 0xA9, 0xFF, 'z'};
  // Length 65535 marks a variable-length field, whose size precedes its data. The port is sent in
  // three bytes holding 70000, more than 16 bits can carry, and must not be cut. Elements without
  // a name get a key from their number, with the enterprise number in front if there is one.
  const Bytes datagram =
      FlowDatagram::Ipfix()
          .Template(256, {{82, 65535}, {56, 6}, {95, 3}, {7, 3}, {1234, 2, 0}, {5, 1, 29305}})
          .Data(256, Cat({Be(name.size(), 1), name, Bytes{0, 0x1b, 0x21, 0x3c, 0x4d, 0xff},
                          Bytes{1, 2, 3}, Be(70000, 3), Be(7, 2), Be(9, 1)}))
          .Build();
  const auto lines =
      ReportLines({.view = ReportMode::Flow, .format = OutputFormat::kJson, .time = TimeMode::kUtc},
                  {datagram});
  ASSERT_EQ(lines.size(), 1u);
  // Only the part from the first field on is compared. The replacement character needs an ordinary
  // literal, since raw strings do not process \x escapes.
  EXPECT_EQ(lines[0].substr(lines[0].find("\"interfaceName\"")),
            R"("interfaceName":"a\"\\\n\u0001é)"
            "\xEF\xBF\xBD"
            R"(z","sourceMacAddress":"00:1b:21:3c:4d:ff","applicationId":"010203",)"
            R"("sourceTransportPort":70000,"e1234":7,"e29305.5":9})");
}

// A record with no start or end, a text far longer than a usual line, reduced-size counters, an
// address of the wrong length and an element no table names; then a short record of the same
// template after it.
TEST(FlowReportTest, JsonWritesLongAndUnusualRecordsExactly) {
  const Bytes long_name(300, 0x01);
  // One data set holds two records. The first gives its name length as 255 followed by two bytes,
  // the form needed for 255 bytes or more; the second uses a single length byte. The packet count
  // is the largest 64-bit value.
  const Bytes datagram =
      FlowDatagram::Ipfix()
          .Template(256, {{82, 65535}, {1, 3}, {2, 8}, {8, 3}, {999, 2}, {7, 2}})
          .Data(256, Cat({Bytes{255}, Be(long_name.size(), 2), long_name, Be(70000, 3),
                          Be(18'446'744'073'709'551'615u, 8), Bytes{10, 0, 1}, Be(7, 2), Be(53, 2),
                          Bytes{1, 'x'}, Be(0, 3), Be(1, 8), Bytes{0, 0, 0}, Be(0, 2), Be(0, 2)}))
          .Build();
  const auto lines =
      ReportLines({.view = ReportMode::Flow, .format = OutputFormat::kJson, .time = TimeMode::kUtc},
                  {datagram});
  // Shared by both records and left open inside the interfaceName string, so that each expectation
  // adds its own text.
  const std::string head =
      R"({"time":"2024-06-14T08:15:30.250Z","exporter":"192.0.2.7","exporterPort":2055,)"
      R"("version":10,"domain":0,"templateId":256,"interfaceName":")";
  std::string escaped;
  for (std::size_t i = 0; i < long_name.size(); ++i) {
    // Each input byte becomes six characters, so the name alone takes 1800.
    escaped += "\\u0001";
  }
  ASSERT_EQ(lines.size(), 2u);
  // The three-byte address cannot be printed in dotted form and falls back to hex, 0a0001.
  EXPECT_EQ(lines[0], head + escaped +
                          R"(","octetDeltaCount":70000,"packetDeltaCount":18446744073709551615,)"
                          R"("sourceIPv4Address":"0a0001","e999":7,"sourceTransportPort":53})");
  // Zero values are written, not left out, and nothing of the long first line may remain in this
  // one.
  EXPECT_EQ(lines[1], head + R"(x","octetDeltaCount":0,"packetDeltaCount":1,)"
                             R"("sourceIPv4Address":"000000","e999":0,"sourceTransportPort":0})");
}

// Data sets of two templates in turn, and a held set released in between: each record is written
// under its own template's names, though the layouts of the run before it are kept.
TEST(FlowReportTest, RecordsOfInterleavedTemplatesKeepTheirOwnNames) {
  // Two one-byte records for template 258, which is not defined until the middle of the next
  // datagram.
  const Bytes early = FlowDatagram::V9().Data(258, Cat({Be(5, 1), Be(6, 1)})).Build();
  const Bytes datagram = FlowDatagram::V9()
                             .Template(256, {{7, 2}, {1, 4}})
                             .Template(257, {{11, 2}, {2, 4}})
                             .Data(256, Cat({Be(1, 2), Be(10, 4), Be(2, 2), Be(20, 4)}))
                             .Data(257, Cat({Be(3, 2), Be(30, 4), Be(4, 2), Be(40, 4)}))
                             .Template(258, {{4, 1}})
                             .Data(256, Cat({Be(5, 2), Be(50, 4)}))
                             .Build();
  std::vector<std::string> members;
  for (const std::string& line : ReportLines(
           {.view = ReportMode::Flow, .format = OutputFormat::kJson, .time = TimeMode::kUtc},
           {early, datagram})) {
    // Cuts off the times and exporter, which say nothing about which template was applied.
    members.push_back(line.substr(line.find("\"templateId\"")));
  }
  // The held values 5 and 6 appear where template 258 is defined, before the last data set of the
  // same datagram. That last record must return to the names of template 256.
  EXPECT_EQ(members, (std::vector<std::string>{
                         R"("templateId":256,"sourceTransportPort":1,"octetDeltaCount":10})",
                         R"("templateId":256,"sourceTransportPort":2,"octetDeltaCount":20})",
                         R"("templateId":257,"destinationTransportPort":3,"packetDeltaCount":30})",
                         R"("templateId":257,"destinationTransportPort":4,"packetDeltaCount":40})",
                         R"("templateId":258,"protocolIdentifier":5})",
                         R"("templateId":258,"protocolIdentifier":6})",
                         R"("templateId":256,"sourceTransportPort":5,"octetDeltaCount":50})"}));
}

// The header follows the view, and text and CSV share it. JSON returns no value, so its output
// holds nothing but objects.
TEST(FlowReportTest, OnlyTextAndCsvHaveAHeaderLine) {
  const DateTimeFormat format = WindowFormat();
  EXPECT_EQ(FlowReport({.view = ReportMode::Flow}, format).HeaderLine(), kFlowHeader);
  EXPECT_EQ(FlowReport({.format = OutputFormat::kCsv}, format).HeaderLine(),
            "time,version,count,peer");
  EXPECT_FALSE(FlowReport({.format = OutputFormat::kJson}, format).HeaderLine());
}

}  // namespace
}  // namespace netflow
