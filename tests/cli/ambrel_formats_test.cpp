// ambrel's output formats and time modes, and NetFlow v9 and IPFIX decoded into flow lines: from
// captures with fixed times (exact lines) and from live exports of ambrel send.

#include <gtest/gtest.h>

#include <pcap/dlt.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/capture_frames.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_ports.h"
#include "tools/netflow_v5_writer.h"
#include "tools/netflow_v9_writer.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;

// 2024-06-14 10:00:00.250 UTC
constexpr std::int64_t kT0 = 1'718'359'200'250'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;

Bytes V5Datagram() {
  const nf5::FlowRecord record = ExampleFlowRecord();
  nf5::Header header;
  header.SysUptime = 60'000;
  header.unix_secs = 1'718'359'200;
  return nf5::EncodeDatagram(header, std::span(&record, 1));
}

Bytes V9Datagram(bool with_template, std::uint32_t sequence) {
  const nf5::FlowRecord record = ExampleFlowRecord();
  nf9::Header header;
  header.SysUptime = 60'000;
  header.unix_secs = 1'718'359'200;
  header.sequence = sequence;
  return nf9::EncodeV9Packet(header, with_template, std::span(&record, 1));
}

// Each datagram from 192.0.2.7:40000 to port 2055, one second apart from kT0.
std::string WriteCapture(const test_support::TempDir& dir, const std::string& name,
                         const std::vector<Bytes>& datagrams) {
  std::vector<test_support::Frame> frames;
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    frames.push_back({test_support::Ipv4("192.0.2.7", "192.0.2.1", 17,
                                         test_support::Udp(40000, 2055, datagrams[i])),
                      kT0 + static_cast<std::int64_t>(i) * kSecond});
  }
  const std::string file = dir.File(name);
  test_support::WritePcap(file, DLT_RAW, frames);
  return file;
}

TEST(AmbrelFormats, EveryFormatAndTimeModeOfOneV5Datagram) {
  test_support::TempDir dir;
  const std::string capture = WriteCapture(dir, "v5.pcap", {V5Datagram()});
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  const Case cases[] = {
      {{"--format", "csv"},
       "time,version,count,peer\n2024-06-14T12:00:00.250+02:00,5,1,192.0.2.7\n"},
      {{"--format", "csv", "--time", "utc", "--flows"},
       "time,start,end,source,destination,size\n"
       "2024-06-14T10:00:00.250Z,2024-06-14T09:59:50.250Z,2024-06-14T09:59:55.250Z,"
       "10.0.0.1:1234,10.0.0.200:80,5000\n"},
      {{"--format", "json"},
       R"({"time":"2024-06-14T12:00:00.250+02:00","exporter":"192.0.2.7","exporterPort":40000,)"
       R"("version":5,"count":1,"malformed":false})"
       "\n"},
      {{"--time", "iso"}, "time,version,count,peer\n2024-06-14T12:00:00.250+02:00,5,1,192.0.2.7\n"},
      {{"--time", "utc", "--flows"},
       "time,start,end,source,destination,size\n"
       "2024-06-14T10:00:00.250Z,2024-06-14T09:59:50.250Z,2024-06-14T09:59:55.250Z,"
       "10.0.0.1:1234,10.0.0.200:80,5000\n"},
      {{"--flows"},
       "time,start,end,source,destination,size\n"
       "06/14/24 12:00:00,06/14/24 11:59:50,06/14/24 11:59:55,10.0.0.1:1234,10.0.0.200:80,5000\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"read", capture};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const test_support::ChildResult result = RunAmbrel(args, {"LC_ALL=C", "TZ=Europe/Berlin"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, c.out) << testing::PrintToString(c.options);
  }

  const test_support::ChildResult json =
      RunAmbrel({"read", capture, "--flows", "--format", "json", "--time", "utc"});
  const nlohmann::json flow = nlohmann::json::parse(json.out);
  EXPECT_EQ(flow["start"], "2024-06-14T09:59:50.250Z");
  EXPECT_EQ(flow["sourceIPv4Address"], "10.0.0.1");
  EXPECT_EQ(flow["destinationTransportPort"], 80);
  EXPECT_EQ(flow["octetDeltaCount"], 5000);
  EXPECT_EQ(flow["protocolIdentifier"], 6);
}

// The template arrives in the first datagram; the second carries data only.
TEST(AmbrelFormats, V9TemplateAndDataFromACapture) {
  test_support::TempDir dir;
  const std::string capture =
      WriteCapture(dir, "v9.pcap", {V9Datagram(true, 0), V9Datagram(false, 1)});
  const test_support::ChildResult flows = RunAmbrel({"read", capture, "--flows"});
  EXPECT_EQ(flows.exit_status, 0) << flows.err;
  EXPECT_EQ(flows.out,
            "time,start,end,source,destination,size\n"
            "06/14/24 10:00:00,06/14/24 09:59:50,06/14/24 09:59:55,10.0.0.1:1234,10.0.0.200:80,"
            "5000\n"
            "06/14/24 10:00:01,06/14/24 09:59:51,06/14/24 09:59:56,10.0.0.1:1234,10.0.0.200:80,"
            "5000\n");
  const test_support::ChildResult packets = RunAmbrel({"read", capture});
  EXPECT_EQ(packets.out,
            "time,version,count,peer\n"
            "06/14/24 10:00:00,9,2,192.0.2.7\n"
            "06/14/24 10:00:01,9,1,192.0.2.7\n");
}

// Live v9 and IPFIX from ambrel send: every record of every datagram becomes a flow line.
TEST(AmbrelFormats, V9AndIpfixExportsBecomeFlowLines) {
  const std::regex text_flow(
      R"((\d\d/\d\d/\d\d \d\d:\d\d:\d\d,){3}(\d+\.){3}\d+:\d+,(\d+\.){3}\d+:\d+,\d+)");
  for (const char* version : {"9", "10"}) {
    SCOPED_TRACE(std::string("version ") + version);
    for (const char* format : {"text", "json"}) {
      ListeningAmbrel listening =
          StartListening("listen", {"--flows", "--count", "3", "--format", format});
      ASSERT_TRUE(listening.process);
      SendExports(listening.port, 3, {"--version", version, "--records", "4"});
      const test_support::ChildResult result = listening.process->Wait(20s);
      EXPECT_EQ(result.exit_status, 0) << result.err;
      std::vector<std::string> lines = Lines(result.out);
      if (std::string(format) == "text") {
        ASSERT_EQ(lines.size(), 13u) << result.out;
        EXPECT_EQ(lines[0], "time,start,end,source,destination,size");
        for (std::size_t i = 1; i < lines.size(); ++i) {
          EXPECT_TRUE(std::regex_match(lines[i], text_flow)) << lines[i];
        }
        continue;
      }
      ASSERT_EQ(lines.size(), 12u) << result.out;
      for (const std::string& line : lines) {
        const nlohmann::json flow = nlohmann::json::parse(line);
        EXPECT_EQ(flow["version"], std::stoi(version)) << line;
        EXPECT_EQ(flow["exporter"], "127.0.0.1") << line;
        EXPECT_TRUE(flow.contains("sourceIPv4Address")) << line;
      }
    }
  }
}

// A v9 record of a firewall's event template: the event under its IANA name, and an id the names
// table lacks written in hex with --fields all, live from UDP and from a capture alike; without
// it the line is as before.
TEST(AmbrelFormats, AllFieldsNameUnknownOnesByNumber) {
  using test_support::Be;
  const Bytes datagram =
      test_support::FlowDatagram::V9(0, 60'000, 1'718'359'200)
          .Template(260,
                    {{.id = 8, .length = 4}, {.id = 233, .length = 1}, {.id = 40005, .length = 1}})
          .Data(260, test_support::Cat({{10, 0, 0, 1}, Be(1, 1), Be(2, 1), Be(0, 1)}))
          .Build();
  constexpr const char* kAll =
      R"({"time":"2024-06-14T10:00:00.250Z","exporter":"192.0.2.7","exporterPort":40000,)"
      R"("version":9,"domain":0,"templateId":260,"sourceIPv4Address":"10.0.0.1","firewallEvent":1,)"
      R"("40005":"02"})"
      "\n";
  test_support::TempDir dir;
  const std::string capture = WriteCapture(dir, "nsel.pcap", {datagram});
  const std::vector<std::string> json = {"--flows", "--format", "json", "--time", "utc"};
  std::vector<std::string> args = {"read", capture};
  args.insert(args.end(), json.begin(), json.end());
  EXPECT_EQ(
      RunAmbrel(args).out,
      R"({"time":"2024-06-14T10:00:00.250Z","exporter":"192.0.2.7","exporterPort":40000,)"
      R"("version":9,"domain":0,"templateId":260,"sourceIPv4Address":"10.0.0.1","firewallEvent":1,)"
      R"("e40005":2})"
      "\n");
  args.insert(args.end(), {"--fields", "all"});
  const test_support::ChildResult read = RunAmbrel(args);
  EXPECT_EQ(read.exit_status, 0) << read.err;
  EXPECT_EQ(read.out, kAll);

  std::vector<std::string> live = json;
  live.insert(live.end(), {"--fields", "all", "--count", "1"});
  ListeningAmbrel listening = StartListening("listen", live);
  ASSERT_TRUE(listening.process);
  ASSERT_TRUE(test_support::SendToLoopback(listening.port, datagram));
  const test_support::ChildResult result = listening.process->Wait(20s);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const nlohmann::json flow = nlohmann::json::parse(result.out);
  EXPECT_EQ(flow.at("exporter"), "127.0.0.1");
  EXPECT_EQ(flow.at("firewallEvent"), 1);
  EXPECT_EQ(flow.at("40005"), "02");
}

}  // namespace
}  // namespace cli_test
