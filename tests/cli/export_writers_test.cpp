// The NetFlow v9 and IPFIX writers behind `ambrel send`: layout, templates, sequence numbers; and
// tshark, an independent decoder, reading what they write.

#include <gtest/gtest.h>
#include <pcap/dlt.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "report/flow_summary.h"
#include "tests/support/capture_frames.h"
#include "tests/support/child_process.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/export_load.h"
#include "tools/flow_load.h"
#include "tools/ipfix_writer.h"
#include "tools/netflow_v9_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a big-endian value, as both formats send them. Each byte is widened before its shift,
// because a plain byte becomes a signed int and a high bit moved by 24 would reach its sign.
// Nothing checks the range: the caller must leave four bytes from `at` on.
std::uint32_t Load32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// Big-endian too: bytes 01 00 give 256, the ID of the data sets below.
std::uint16_t Load16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The set IDs of a v9 packet or IPFIX message, walking the sets by their lengths to the end.
std::vector<std::uint16_t> SetIds(const Bytes& datagram, std::size_t header_size) {
  std::vector<std::uint16_t> ids;
  std::size_t at = header_size;
  // A set starts with a two-byte ID and a two-byte length. With one to three bytes left there is
  // no such header, so the walk stops short and the check after the loop fails.
  while (at + 4 <= datagram.size()) {
    ids.push_back(Load16(datagram, at));
    const std::uint16_t length = Load16(datagram, at + 2);
    EXPECT_GE(length, 4) << "set " << ids.size();
    // The length counts the set's own four header bytes. A smaller one is malformed, and zero
    // would keep the walk in place forever.
    if (length < 4) {
      break;
    }
    at += length;
  }
  // A last set whose length runs past the datagram leaves `at` beyond the size, so this catches
  // overlong sets as well as stray bytes. EXPECT rather than ASSERT, since a fatal assertion can't
  // be used in a function that returns a value.
  EXPECT_EQ(at, datagram.size()) << "the sets do not end where the datagram does";
  return ids;
}

// A fixed clock, so that the export times below can be compared exactly.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'718'359'200));

TEST(ExportLoad, TemplatesFirstAndEveryTwentyDatagramsWithEachVersionsSequence) {
  constexpr int kRecords = 3;
  for (const int version : {9, 10}) {
    SCOPED_TRACE("version " + std::to_string(version));
    nf5::ExportLoad load(version, kRecords);
    const std::size_t header = version == 9 ? nf9::kHeaderSize : ipfix::kHeaderSize;
    // The set ID that announces templates: 0 in NetFlow v9, 2 in IPFIX.
    const std::uint16_t template_set = version == 9 ? 0 : 2;
    for (std::uint32_t i = 0; i < 45; ++i) {
      // The uptime grows by 1 ms a datagram, so the SysUptime check tells each datagram from the
      // one before.
      const Bytes datagram = load.Next(3'600'000 + i, kNow);
      EXPECT_EQ(Load16(datagram, 0), version);
      const bool with_template = i % nf5::kTemplateEveryDatagrams == 0;
      const std::vector<std::uint16_t> expected_sets =
          with_template ? std::vector<std::uint16_t>{template_set, 256}
                        : std::vector<std::uint16_t>{256};
      EXPECT_EQ(SetIds(datagram, header), expected_sets) << "datagram " << i;
      if (version == 9) {
        // The v9 count takes in the template record: 4 with a template, 3 without.
        EXPECT_EQ(Load16(datagram, 2), kRecords + (with_template ? 1 : 0));  // records in packet
        EXPECT_EQ(Load32(datagram, 4), 3'600'000 + i);                       // SysUptime
        // The two sequences count different things: for i = 2, v9 has 2 packets sent, IPFIX has 6
        // data records. Template records don't add to the latter.
        EXPECT_EQ(Load32(datagram, 12), i);  // packets sent before this one
        EXPECT_EQ(datagram.size() % 4, 0u);
      } else {
        EXPECT_EQ(Load16(datagram, 2), datagram.size());  // message length
        EXPECT_EQ(Load32(datagram, 4), 1'718'359'200u);   // export time
        EXPECT_EQ(Load32(datagram, 8), i * kRecords);     // data records sent before this one
      }
    }
  }
  EXPECT_THROW(nf5::ExportLoad(7, 1), std::invalid_argument);
}

TEST(ExportLoad, IpfixFlowTimesAreTheExportersClockAtFirstAndLast) {
  nf5::ExportLoad load(10, 1);
  const Bytes message = load.Next(3'600'000, kNow);
  // The first message carries the template, so its one record comes after the message header, the
  // template set and the data set's four-byte header.
  const std::size_t record = ipfix::kHeaderSize + ipfix::kTemplateSetSize + 4;
  // The exporter's boot time is the export time less its uptime of one hour; no flow may start
  // before it.
  const std::uint64_t boot_ms = 1'718'359'200'000 - 3'600'000;
  // The times are 64-bit milliseconds, read as two halves. The high half is widened first, as a
  // 32-bit value can't be shifted by 32.
  const auto start =
      std::uint64_t{Load32(message, record + 36)} << 32 | Load32(message, record + 40);
  const auto end = std::uint64_t{Load32(message, record + 44)} << 32 | Load32(message, record + 48);
  EXPECT_GE(start, boot_ms);
  EXPECT_LE(start, end);
  EXPECT_LE(end, 1'718'359'200'000u);
}

std::string Dotted(const nf5::IPv4& address) {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
         std::to_string(address[2]) + "." + std::to_string(address[3]);
}

TEST(ExportLoad, TheSameSeedSendsTheSameBytesAndAnotherSeedOthers) {
  for (const int version : {5, 9, 10}) {
    SCOPED_TRACE("version " + std::to_string(version));
    nf5::ExportLoad first(version, 30, 7);
    nf5::ExportLoad again(version, 30, 7);
    nf5::ExportLoad other(version, 30, 8);
    for (std::uint32_t i = 0; i < 3; ++i) {
      const Bytes datagram = first.Next(3'600'000 + i, kNow);
      // The loads are stepped together, since each call moves a load on to its next datagram.
      EXPECT_EQ(again.Next(3'600'000 + i, kNow), datagram) << "datagram " << i;
      // Uptime and clock are the same for all three loads, so the difference must come from the
      // seed.
      EXPECT_NE(other.Next(3'600'000 + i, kNow), datagram) << "datagram " << i;
    }
  }
}

// What the project's own decoder reads: flow starts within the spread before export, and
// addresses, ports and protocols that vary as on a real network.
TEST(ExportLoad, DecodedFlowsStartWithinTheSpreadAndVary) {
  constexpr std::uint32_t kSpreadMs = 10'000;
  const std::int64_t now_ms = 1'718'359'200'000;
  for (const int version : {5, 9, 10}) {
    SCOPED_TRACE("version " + std::to_string(version));
    nf5::ExportLoad load(version, 30, 3, kSpreadMs);
    netflow::FlowDecoder decoder;
    test_support::RecordCollector collector;
    // One exporter and one decoder for all four datagrams: v9 and IPFIX templates belong to their
    // sender, and later datagrams rely on the one in the first.
    const netflow::ExporterAddress exporter{netflow::IpAddress::V4({127, 0, 0, 1}), 40000};
    for (int i = 0; i < 4; ++i) {
      // The decoder is given its receive time in nanoseconds, the checks below use milliseconds.
      decoder.Decode(exporter, load.Next(3'600'000, kNow), now_ms * 1'000'000, collector);
    }
    // Four datagrams of 30 records.
    ASSERT_EQ(collector.records.size(), 120u);
    std::set<std::string> sources;
    std::set<std::uint16_t> ports;
    std::set<std::uint8_t> protocols;
    for (const test_support::CollectedRecord& record : collector.records) {
      const netflow::FlowSummary& flow = record.summary;
      const std::optional<std::int64_t> start = flow.start.UtcMs(now_ms);
      const std::optional<std::int64_t> end = flow.end.UtcMs(now_ms);
      // ASSERT, because the optionals are dereferenced next.
      ASSERT_TRUE(start && end);
      EXPECT_GE(*start, now_ms - kSpreadMs);
      EXPECT_LE(*start, *end);
      EXPECT_LE(*end, now_ms);
      ASSERT_TRUE(flow.source.address && flow.protocol && flow.bytes && flow.packets);
      // At least 40 bytes a packet: a flow of 3 packets needs 120.
      EXPECT_GE(*flow.bytes, *flow.packets * 40);
      sources.insert(netflow::AddressText(*flow.source.address));
      ports.insert(flow.destination.port);
      protocols.insert(*flow.protocol);
    }
    // Of 120 records, up to five may repeat an earlier source.
    EXPECT_GE(sources.size(), 115u);
    EXPECT_GE(ports.size(), 8u);
    EXPECT_GE(protocols.size(), 3u);
  }
}

// tshark's fields of every flow record in the capture, one line per record.
std::string TsharkRecords(const std::string& capture) {
  // Port 2055 is decoded as cflow whatever tshark would guess. A field that occurs several times
  // in a packet is printed with all its values, joined by semicolons, and the fields are separated
  // by tabs.
  const test_support::ChildResult result = test_support::RunChild(
      {"/usr/bin/tshark", "-r", capture,         "-d", "udp.port==2055,cflow", "-T",
       "fields",          "-E", "occurrence=a",  "-E", "aggregator=;",         "-e",
       "cflow.version",   "-e", "cflow.srcaddr", "-e", "cflow.dstaddr",        "-e",
       "cflow.octets",    "-e", "cflow.srcport"},
      std::chrono::seconds(30));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  return result.out;
}

TEST(ExportLoad, TsharkDecodesTheSameRecordsInEveryVersion) {
  if (::access("/usr/bin/tshark", X_OK) != 0) {
    GTEST_SKIP() << "tshark is not installed";
  }
  test_support::TempDir dir;
  std::vector<std::string> decoded;
  for (const int version : {5, 9, 10}) {
    // The seed is left at its default, so the three versions are given the same flows.
    nf5::ExportLoad load(version, 2);
    std::vector<test_support::Frame> frames;
    for (int i = 0; i < 2; ++i) {
      const Bytes datagram = load.Next(3'600'000, kNow);
      // An IPv4 frame (0x0800) carrying UDP (17) to port 2055, the port tshark is told to decode.
      frames.push_back({test_support::Ethernet(
          0x0800, test_support::Ipv4("127.0.0.1", "127.0.0.1", 17,
                                     test_support::Udp(40000, 2055, datagram)))});
    }
    const std::string file = dir.File("v" + std::to_string(version) + ".pcap");
    test_support::WritePcap(file, DLT_EN10MB, frames);
    std::string records = TsharkRecords(file);
    const std::string version_field = std::to_string(version) + "\t";
    // Tests the start of the output, so empty output stops the test here too.
    ASSERT_EQ(records.rfind(version_field, 0), 0u) << records;
    // Only the version column differs between the three.
    std::istringstream lines(records);
    std::string without_version;
    for (std::string line; std::getline(lines, line);) {
      // Keeps the line from its first tab on. A line without a tab would make substr throw.
      without_version += line.substr(line.find('\t')) + "\n";
    }
    decoded.push_back(without_version);
  }
  // The first datagram's two records, as the same seed makes them.
  nf5::FlowLoad flows(2);
  const std::span<const nf5::FlowRecord> records = flows.NextRecords(3'600'000);
  // Sources, a tab, then destinations, as in "a;b", tab, "c;d": the text tshark prints for a
  // packet of two records.
  const std::string expected = Dotted(records[0].srcaddr) + ";" + Dotted(records[1].srcaddr) +
                               "\t" + Dotted(records[0].dstaddr) + ";" + Dotted(records[1].dstaddr);
  // Searched for, not compared whole, because octets, ports and the second datagram's line follow.
  EXPECT_NE(decoded[0].find(expected), std::string::npos) << expected << "\n" << decoded[0];
  EXPECT_EQ(decoded[1], decoded[0]);
  EXPECT_EQ(decoded[2], decoded[0]);
}

}  // namespace
