// Worked lines of every format and time mode, and the memoised date-times against the plain
// formatting they stand in for.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "report/flow_report.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/line_list.h"
#include "tests/support/scoped_time_zone.h"
#include "tools/ipfix_writer.h"
#include "tools/netflow_v5_writer.h"
#include "tools/netflow_v9_writer.h"

namespace netflow {
namespace {

using test_support::ExactBuffer;
using test_support::ScopedTimeZone;
using Bytes = std::vector<std::uint8_t>;

// Appears in the JSON lines as exporter and exporterPort; the text and CSV lines leave it out.
const ExporterAddress kExporter{.address = IpAddress::V4({192, 0, 2, 7}), .port = 2055};
// 2024-06-14T22:00:00.250Z: a quarter second past midnight in Berlin, so the flows that began
// seconds before it fall on the day before.
constexpr std::int64_t kReceiveNs = 1'718'402'400'250'000'000;
// The exporter's uptime at export. A flow time is the receive time less its distance from this:
// 83'800 lies 6'200 ms back, which gives 21:59:54.050Z.
constexpr std::uint32_t kUptimeMs = 90'000;

// A fixed pattern in place of the system's locale, so the expected lines hold on each machine. It
// has no milliseconds: 23:59:54.050 shows as 23:59:54.
DateTimeFormat WindowFormat() {
  return DateTimeFormat("%d.%m.%Y", "%H:%M:%S");
}

std::vector<std::string> FlowLines(OutputFormat format, TimeMode time,
                                   const std::vector<Bytes>& datagrams) {
  // Report and decoder are new for each call, so a v9 or IPFIX datagram must bring its own
  // templates. Within one call they are shared, which lets the second datagram meet the time texts
  // kept from the first.
  FlowReport report({.view = ReportMode::Flow, .format = format, .time = time}, WindowFormat());
  FlowDecoder decoder;
  test_support::LineList out;
  for (const Bytes& datagram : datagrams) {
    report.Report(decoder, kExporter, ExactBuffer(datagram).span(), kReceiveNs, out);
  }
  return out.lines;
}

// Two flows: one that began 6.2 s before the export (the day before, in Berlin) and ended at it,
// one that began and ended within the last second.
std::vector<nf5::FlowRecord> Records() {
  // The first flow holds large values, such as the highest 32-bit byte count and port 65535, to
  // show that nothing turns negative or is cut. The second leaves fields unset, which must be
  // written as zeros. It runs from 999 ms to 1 ms before the export, from 21:59:59.251Z to
  // 22:00:00.249Z.
  return {
      nf5::FlowRecord{.srcaddr = {203, 0, 113, 9},
                      .dstaddr = {198, 51, 100, 254},
                      .nexthop = {10, 255, 0, 1},
                      .input = 3,
                      .output = 4,
                      .dPkts = 12,
                      .dOctets = 4'294'967'295,
                      .First = kUptimeMs - 6'200,
                      .Last = kUptimeMs,
                      .srcport = 65535,
                      .dstport = 443,
                      .tcp_flags = 0x1b,
                      .prot = 6,
                      .tos = 184,
                      .src_as = 64'512,
                      .dst_as = 65'535,
                      .src_mask = 24,
                      .dst_mask = 32},
      nf5::FlowRecord{.srcaddr = {10, 0, 0, 1},
                      .dstaddr = {10, 0, 0, 2},
                      .dPkts = 1,
                      .dOctets = 40,
                      .First = kUptimeMs - 999,
                      .Last = kUptimeMs - 1,
                      .srcport = 0,
                      .dstport = 53,
                      .prot = 17},
  };
}

Bytes V5() {
  // unix_secs is the receive time without its quarter second. The expected lines end the first
  // flow at .250, so flow times are anchored to the receive time and not to this header clock.
  return nf5::EncodeDatagram({.SysUptime = kUptimeMs, .unix_secs = 1'718'402'400}, Records());
}

struct FormatCase {
  std::string name;
  OutputFormat format;
  TimeMode time;
  // The expected output for the two flows of Records, in their order.
  std::vector<std::string> lines;
};

class WorkedLinesTest : public ::testing::TestWithParam<FormatCase> {};

// The same lines from NetFlow v5, v9 and IPFIX (IPFIX's absolute times match when the exporter's
// boot time puts the flows where the uptimes do), and the same lines again when the memoised
// texts are reused for a second datagram.
TEST_P(WorkedLinesTest, EveryVersionWritesTheseLines) {
  // Must be in force before the reports are made, since the local times come from the process's
  // time zone. In June, Berlin is two hours ahead of UTC.
  const ScopedTimeZone berlin("Europe/Berlin");
  const FormatCase& c = GetParam();
  // The moment at which uptime was 0: 1'718'402'400'250 - 90'000 = 1'718'402'310'250. Adding the
  // flow's 83'800 gives the same start as the v5 path.
  const std::uint64_t boot_ms = kReceiveNs / 1'000'000 - kUptimeMs;
  const Bytes v9 = nf9::EncodeV9Packet({.SysUptime = kUptimeMs}, true, Records());
  const Bytes ipfix = ipfix::EncodeIpfixMessage({}, true, Records(), boot_ms);
  EXPECT_EQ(FlowLines(c.format, c.time, {V5()}), c.lines);
  std::vector<std::string> twice = c.lines;
  twice.insert(twice.end(), c.lines.begin(), c.lines.end());
  // Both datagrams go through one report, so the second set of lines is written with the memos
  // already filled.
  EXPECT_EQ(FlowLines(c.format, c.time, {V5(), V5()}), twice);
  if (c.format != OutputFormat::kJson) {  // JSON names each version's own fields
    EXPECT_EQ(FlowLines(c.format, c.time, {v9}), c.lines);
    EXPECT_EQ(FlowLines(c.format, c.time, {ipfix}), c.lines);
  }
}

// The part of the line after "end". It holds uptimes but no date-times, so the local and the UTC
// case can share it. The flags 0x1b appear as the number 27.
constexpr const char* kV5Json0 =
    R"(,"sourceIPv4Address":"203.0.113.9","destinationIPv4Address":"198.51.100.254",)"
    R"("ipNextHopIPv4Address":"10.255.0.1","ingressInterface":3,"egressInterface":4,)"
    R"("packetDeltaCount":12,"octetDeltaCount":4294967295,"flowStartSysUpTime":83800,)"
    R"("flowEndSysUpTime":90000,"sourceTransportPort":65535,"destinationTransportPort":443,)"
    R"("tcpControlBits":27,"protocolIdentifier":6,"ipClassOfService":184,)"
    R"("bgpSourceAsNumber":64512,"bgpDestinationAsNumber":65535,"sourceIPv4PrefixLength":24,)"
    R"("destinationIPv4PrefixLength":32})";
// Fields left at zero are written out and not dropped.
constexpr const char* kV5Json1 =
    R"(,"sourceIPv4Address":"10.0.0.1","destinationIPv4Address":"10.0.0.2",)"
    R"("ipNextHopIPv4Address":"0.0.0.0","ingressInterface":0,"egressInterface":0,)"
    R"("packetDeltaCount":1,"octetDeltaCount":40,"flowStartSysUpTime":89001,)"
    R"("flowEndSysUpTime":89999,"sourceTransportPort":0,"destinationTransportPort":53,)"
    R"("tcpControlBits":0,"protocolIdentifier":17,"ipClassOfService":0,)"
    R"("bgpSourceAsNumber":0,"bgpDestinationAsNumber":0,"sourceIPv4PrefixLength":0,)"
    R"("destinationIPv4PrefixLength":0})";
// Begins with the quote that closes the "time" value, so the text before it must leave that open,
// and ends with the comma before "start". Version 5 has no templates; its templateId is 0.
constexpr const char* kJsonHead =
    R"(","exporter":"192.0.2.7","exporterPort":2055,"version":5,"domain":0,"templateId":0,)";

// In text, the locale mode writes the receive date, the start date and time, and the end date; the
// start falls on the 14th because it lies before midnight in Berlin. CSV and JSON do not use that
// pattern: under kLocale they write ISO times with the local offset, so the Csv lines equal those
// of TextIso. In UTC mode the three formats write the same instants with a Z.
INSTANTIATE_TEST_SUITE_P(
    Formats, WorkedLinesTest,
    ::testing::Values(
        FormatCase{"TextLocale",
                   OutputFormat::kText,
                   TimeMode::kLocale,
                   {"15.06.2024,14.06.2024 23:59:54,15.06.2024,203.0.113.9:65535,"
                    "198.51.100.254:443,4294967295",
                    "15.06.2024,14.06.2024 23:59:59,15.06.2024,10.0.0.1:0,10.0.0.2:53,40"}},
        FormatCase{"TextUtc",
                   OutputFormat::kText,
                   TimeMode::kUtc,
                   {"2024-06-14T22:00:00.250Z,2024-06-14T21:59:54.050Z,2024-06-14T22:00:00.250Z,"
                    "203.0.113.9:65535,198.51.100.254:443,4294967295",
                    "2024-06-14T22:00:00.250Z,2024-06-14T21:59:59.251Z,2024-06-14T22:00:00.249Z,"
                    "10.0.0.1:0,10.0.0.2:53,40"}},
        FormatCase{"TextIso",
                   OutputFormat::kText,
                   TimeMode::kIso,
                   {"2024-06-15T00:00:00.250+02:00,2024-06-14T23:59:54.050+02:00,"
                    "2024-06-15T00:00:00.250+02:00,203.0.113.9:65535,198.51.100.254:443,"
                    "4294967295",
                    "2024-06-15T00:00:00.250+02:00,2024-06-14T23:59:59.251+02:00,"
                    "2024-06-15T00:00:00.249+02:00,10.0.0.1:0,10.0.0.2:53,40"}},
        FormatCase{"Csv",
                   OutputFormat::kCsv,
                   TimeMode::kLocale,
                   {"2024-06-15T00:00:00.250+02:00,2024-06-14T23:59:54.050+02:00,"
                    "2024-06-15T00:00:00.250+02:00,203.0.113.9:65535,198.51.100.254:443,"
                    "4294967295",
                    "2024-06-15T00:00:00.250+02:00,2024-06-14T23:59:59.251+02:00,"
                    "2024-06-15T00:00:00.249+02:00,10.0.0.1:0,10.0.0.2:53,40"}},
        FormatCase{"CsvUtc",
                   OutputFormat::kCsv,
                   TimeMode::kUtc,
                   {"2024-06-14T22:00:00.250Z,2024-06-14T21:59:54.050Z,2024-06-14T22:00:00.250Z,"
                    "203.0.113.9:65535,198.51.100.254:443,4294967295",
                    "2024-06-14T22:00:00.250Z,2024-06-14T21:59:59.251Z,2024-06-14T22:00:00.249Z,"
                    "10.0.0.1:0,10.0.0.2:53,40"}},
        FormatCase{"Json",
                   OutputFormat::kJson,
                   TimeMode::kLocale,
                   {std::string(R"({"time":"2024-06-15T00:00:00.250+02:00)") + kJsonHead +
                        R"("start":"2024-06-14T23:59:54.050+02:00",)"
                        R"("end":"2024-06-15T00:00:00.250+02:00")" +
                        kV5Json0,
                    std::string(R"({"time":"2024-06-15T00:00:00.250+02:00)") + kJsonHead +
                        R"("start":"2024-06-14T23:59:59.251+02:00",)"
                        R"("end":"2024-06-15T00:00:00.249+02:00")" +
                        kV5Json1}},
        FormatCase{"JsonUtc",
                   OutputFormat::kJson,
                   TimeMode::kUtc,
                   {std::string(R"({"time":"2024-06-14T22:00:00.250Z)") + kJsonHead +
                        R"("start":"2024-06-14T21:59:54.050Z","end":"2024-06-14T22:00:00.250Z")" +
                        kV5Json0,
                    std::string(R"({"time":"2024-06-14T22:00:00.250Z)") + kJsonHead +
                        R"("start":"2024-06-14T21:59:59.251Z","end":"2024-06-14T22:00:00.249Z")" +
                        kV5Json1}}),
    [](const auto& param_info) { return param_info.param.name; });

// A real parser reads every JSON line of every version, and finds the values that went in.
TEST(ReportFormatsTest, JsonLinesParseAndCarryTheirValues) {
  const std::uint64_t boot_ms = kReceiveNs / 1'000'000 - kUptimeMs;
  const std::vector<Bytes> datagrams = {
      V5(), nf9::EncodeV9Packet({.SysUptime = kUptimeMs}, true, Records()),
      ipfix::EncodeIpfixMessage({}, true, Records(), boot_ms)};
  const auto lines = FlowLines(OutputFormat::kJson, TimeMode::kUtc, datagrams);
  // Three datagrams of two flows each.
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const nlohmann::json flow = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(flow.at("version"), std::vector<int>({5, 9, 10})[i / 2]);
    EXPECT_EQ(flow.at("exporter"), "192.0.2.7");
    EXPECT_EQ(flow.at("sourceIPv4Address"), i % 2 == 0 ? "203.0.113.9" : "10.0.0.1");
    // Compared as a number, so a value written as a quoted string would fail.
    EXPECT_EQ(flow.at("octetDeltaCount"), i % 2 == 0 ? 4'294'967'295u : 40u);
    EXPECT_EQ(flow.at("end"), i % 2 == 0 ? "2024-06-14T22:00:00.250Z" : "2024-06-14T22:00:00.249Z");
  }
}

// The memoised texts against the plain formatting, over instants that cross seconds, days, years,
// summer time and 1970 in both directions, in an order that reuses and evicts memos.
TEST(ReportFormatsTest, MemoisedTimesMatchPlainFormatting) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/St_Johns"}) {
    const ScopedTimeZone in_zone(zone);
    SCOPED_TRACE(zone);
    const DateTimeFormat locale = WindowFormat();
    // The three writers live through the whole loop for a zone. Made inside it, they would start
    // with empty memos each time and the comparison would prove nothing.
    TimeText utc(TimeMode::kUtc, locale);
    TimeText iso(TimeMode::kIso, locale);
    TimeText text(TimeMode::kLocale, locale);
    // The plain side converts with a clock of its own, apart from the writers under test.
    LocalClock clock;
    std::mt19937_64 random(7);
    // In order: the epoch; one second before Berlin goes to summer time in 2024; half a second
    // before it goes back; the last millisecond before midnight in Berlin on 15 June; the last
    // millisecond of year 9999; the first of year 1.
    const std::int64_t anchors[] = {0,
                                    1'711'846'799'000,
                                    1'729'990'799'500,
                                    1'718'402'399'999,
                                    253'402'300'799'999,
                                    -62'135'596'800'000};
    for (int i = 0; i < 20'000; ++i) {
      const std::int64_t anchor = anchors[random() % std::size(anchors)];
      // Even rounds stay within 3 s of the anchor, where seconds repeat and memos are reused. Odd
      // rounds reach 600'000 s, almost seven days, and so change the day.
      const std::int64_t spread = i % 2 == 0 ? 3'000 : 600'000'000;
      // The remainder is unsigned and becomes signed before the subtraction; otherwise auto would
      // make utc_ms unsigned, which is wrong for instants before 1970. The result runs from anchor
      // - spread up to, but not including, anchor + spread.
      const auto utc_ms = anchor + static_cast<std::int64_t>(random() % (2 * spread)) - spread;
      std::string expected;
      std::string got;
      AppendIsoUtc(expected, utc_ms);
      utc.Append(got, utc_ms);
      ASSERT_EQ(got, expected) << utc_ms;
      // The functions append, so both strings are emptied before the next mode is compared.
      expected.clear();
      got.clear();
      // Takes the instant in UTC and in local time, as the text shows the local time together with
      // its offset.
      AppendIsoLocal(expected, utc_ms, clock.ToLocal(utc_ms));
      iso.Append(got, utc_ms);
      ASSERT_EQ(got, expected) << utc_ms;
      expected.clear();
      got.clear();
      locale.AppendTo(expected, clock.ToLocal(utc_ms));
      text.Append(got, utc_ms);
      ASSERT_EQ(got, expected) << utc_ms;
    }
  }
}

}  // namespace
}  // namespace netflow
