// JSON flow lines with every field: worked lines beside the default ones, and the same record
// read back through a JSON parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "report/flow_report.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/line_list.h"
#include "tests/support/record_collector.h"
#include "tests/support/scoped_time_zone.h"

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
constexpr std::int64_t kReceiveNs = 1'718'360'131'500'000'000;  // 2024-06-14T10:15:31.500Z
constexpr std::int64_t kStartNs = 1'718'360'129'123'456'789;    // 10:15:29.123456789Z
constexpr std::int64_t kEndNs = 1'718'360'130'987'654'000;      // 10:15:30.987654Z

// The NTP timestamp that reads back as exactly that many nanoseconds since 1970.
Bytes Ntp(std::int64_t unix_ns) {
  const auto seconds = static_cast<std::uint64_t>(unix_ns / 1'000'000'000 + 2'208'988'800);
  const auto ns = static_cast<std::uint64_t>(unix_ns % 1'000'000'000);
  const std::uint64_t fraction = ((ns << 32) + 999'999'999) / 1'000'000'000;
  return Be(seconds << 32 | fraction, 8);
}

// 300 bytes of 0x00, 0x01, … for a variable-length field in the three-byte length form.
Bytes LongOpaque() {
  Bytes bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i);
  }
  return bytes;
}

// One IPFIX record of known, repeated, reverse, enterprise, unknown and variable-length fields.
Bytes Datagram() {
  const std::vector<FieldDef> fields = {
      {.id = 1, .length = 4},                       // octetDeltaCount
      {.id = 27, .length = 16},                     // sourceIPv6Address
      {.id = 56, .length = 6},                      // sourceMacAddress
      {.id = 82, .length = 65535},                  // interfaceName, NUL-padded
      {.id = 156, .length = 8},                     // flowStartNanoseconds
      {.id = 155, .length = 8},                     // flowEndMicroseconds
      {.id = 10, .length = 4},                      // ingressInterface
      {.id = 10, .length = 4},                      // … again
      {.id = 12235, .length = 4, .enterprise = 9},  // a vendor's element
      {.id = 999, .length = 2},                     // an IANA number the table lacks
      {.id = 1, .length = 4, .enterprise = 29305},  // reverseOctetDeltaCount
      {.id = 5, .length = 65535, .enterprise = 6871} /* variable, 300 bytes */};
  const Bytes record = Cat({Be(1500, 4),
                            {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                            {0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc},
                            {8, 'G', 'i', '0', '/', '1', 0, 0, 0},
                            Ntp(kStartNs),
                            Ntp(kEndNs),
                            Be(3, 4),
                            Be(7, 4),
                            Be(0xabcd, 4),
                            Be(0x0102, 2),
                            Be(300, 4),
                            {255, 0x01, 0x2c},
                            LongOpaque()});
  return FlowDatagram::Ipfix(3).Template(300, fields).Data(300, record).Build();
}

std::string Line(JsonFields fields, TimeMode time) {
  FlowReport report(
      {.view = ReportMode::Flow, .format = OutputFormat::kJson, .time = time, .fields = fields},
      DateTimeFormat("%d.%m.%Y", "%H:%M:%S"));
  FlowDecoder decoder;
  test_support::LineList out;
  report.Report(decoder, kExporter, ExactBuffer(Datagram()).span(), kReceiveNs, out);
  EXPECT_EQ(out.lines.size(), 1u);
  return out.lines.empty() ? std::string() : out.lines[0];
}

constexpr const char* kHead =
    R"("exporter":"192.0.2.7","exporterPort":2055,"version":10,"domain":3,"templateId":300,)";

TEST(JsonAllFieldsTest, WorkedLinesBesideTheDefault) {
  const ScopedTimeZone berlin("Europe/Berlin");
  const std::string opaque = test_support::Hex(LongOpaque());
  EXPECT_EQ(Line(JsonFields::kAll, TimeMode::kUtc),
            std::string(R"({"time":"2024-06-14T10:15:31.500Z",)") + kHead +
                R"("start":"2024-06-14T10:15:29.123Z","end":"2024-06-14T10:15:30.987Z",)"
                R"("octetDeltaCount":1500,"sourceIPv6Address":"2001:db8::1",)"
                R"("sourceMacAddress":"00:1b:21:aa:bb:cc","interfaceName":"Gi0/1",)"
                R"("flowStartNanoseconds":"2024-06-14T10:15:29.123456789Z",)"
                R"("flowEndMicroseconds":"2024-06-14T10:15:30.987654Z",)"
                R"("ingressInterface":3,"ingressInterface#2":7,"e9.12235":"0000abcd",)"
                R"("999":"0102","reverseOctetDeltaCount":300,"e6871.5":")" +
                opaque + "\"}");
  // Sub-millisecond digits go before the UTC offset.
  const std::string iso = Line(JsonFields::kAll, TimeMode::kIso);
  EXPECT_NE(iso.find(R"("flowStartNanoseconds":"2024-06-14T12:15:29.123456789+02:00")"),
            std::string::npos)
      << iso;
  // The default line is as it was: unknown fields read as numbers where they fit, times to the
  // millisecond, a repeated element under the same key.
  EXPECT_EQ(
      Line(JsonFields::kDefault, TimeMode::kUtc),
      std::string(R"({"time":"2024-06-14T10:15:31.500Z",)") + kHead +
          R"("start":"2024-06-14T10:15:29.123Z","end":"2024-06-14T10:15:30.987Z",)"
          R"("octetDeltaCount":1500,"sourceIPv6Address":"2001:db8::1",)"
          R"("sourceMacAddress":"00:1b:21:aa:bb:cc","interfaceName":"Gi0/1\u0000\u0000\u0000",)"
          R"("flowStartNanoseconds":"2024-06-14T10:15:29.123Z",)"
          R"("flowEndMicroseconds":"2024-06-14T10:15:30.987Z",)"
          R"("ingressInterface":3,"ingressInterface":7,"e9.12235":43981,)"
          R"("e999":258,"e29305.1":300,"e6871.5":")" +
          opaque + "\"}");
}

// Every field comes back from a parser under its own key: none lost to a repeated name.
TEST(JsonAllFieldsTest, ParsesWithEveryFieldUnderItsOwnKey) {
  const nlohmann::json flow = nlohmann::json::parse(Line(JsonFields::kAll, TimeMode::kUtc));
  constexpr std::size_t kFixedMembers = 8;  // time, exporter…templateId, start, end
  EXPECT_EQ(flow.size(), kFixedMembers + 12);
  EXPECT_EQ(flow.at("ingressInterface"), 3);
  EXPECT_EQ(flow.at("ingressInterface#2"), 7);
  EXPECT_EQ(flow.at("e9.12235"), "0000abcd");
  EXPECT_EQ(flow.at("e6871.5").get<std::string>().size(), 600u);
}

}  // namespace
}  // namespace netflow
