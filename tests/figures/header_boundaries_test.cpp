// Datagrams on the edges of what an export header allows, run through every user of netflow's
// header reader: the decoder, the figures fed from its decode, the doctor's recognition and the
// window's packet line. They must agree on what each datagram is and on how many records it gave.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doctor/watch/export_format.h"
#include "figures/exporter_figures.h"
#include "netflow/export_header.h"
#include "netflow/flow_decoder.h"
#include "report/window_lines.h"
#include "tests/support/endpoint.h"
#include "tests/support/export_datagrams.h"
#include "tests/support/window_lines_run.h"
#include "timetext/local_date_time.h"
#include "tools/netflow_v5_writer.h"

namespace {

using netflow::ExportVersion;
using netflow::Malformation;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kReceived = 1'700'000'000'000'000'000;

Bytes V5(std::uint16_t count, std::size_t records) {
  return nf5::EncodeDatagram({.count = count}, std::vector<nf5::FlowRecord>(records));
}

Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0xAB);  // what is added is no padding
  return bytes;
}

struct Row {
  std::string name;
  Bytes datagram;
  std::optional<ExportVersion> version;
  std::optional<Malformation> malformation;
  std::size_t records;  // flow records handed over: the flow lines
  doctor::ExportFormat doctor;
  std::string packet_line;  // the window's packet line body
};

std::vector<Row> Rows() {
  const auto v5 = ExportVersion::kV5;
  return {
      {"v5_count_0", V5(0, 0), v5, std::nullopt, 0, doctor::ExportFormat::kUnknown,
       "5,0,192.0.2.7"},
      {"v5_count_30", V5(30, 30), v5, std::nullopt, 30, doctor::ExportFormat::kNetFlowV5,
       "5,30,192.0.2.7"},
      {"v5_count_31", V5(31, 31), v5, std::nullopt, 31, doctor::ExportFormat::kUnknown,
       "5,31,192.0.2.7"},
      {"v5_one_byte_short", Resized(V5(2, 2), 24 + 2 * 48 - 1), v5, Malformation::kLengthMismatch,
       1, doctor::ExportFormat::kUnknown, "5,2,192.0.2.7"},
      {"v5_one_byte_over", Resized(V5(2, 2), 24 + 2 * 48 + 1), v5, Malformation::kLengthMismatch, 2,
       doctor::ExportFormat::kUnknown, "5,2,192.0.2.7"},
      {"v9_header_without_a_set", test_support::EncodeV9({.count = 1}), ExportVersion::kV9,
       std::nullopt, 0, doctor::ExportFormat::kUnknown, "9,1,192.0.2.7"},
      {"ipfix_length_over_the_datagram", test_support::EncodeIpfix({.length = 100}, 8),
       ExportVersion::kIpfix, Malformation::kLengthMismatch, 0, doctor::ExportFormat::kUnknown,
       "10,100,192.0.2.7"},
      {"not_netflow",
       Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'},
       std::nullopt, Malformation::kUnknownVersion, 0, doctor::ExportFormat::kUnknown,
       "18245,21536,192.0.2.7"},
  };
}

class CountingSink final : public netflow::FlowRecordSink {
 public:
  void OnFlowRecord(const netflow::FlowRecord&) override { ++records; }
  std::size_t records = 0;
};

TEST(HeaderBoundaries, EveryUserOfTheReaderAgrees) {
  const netflow::ExporterAddress sender = test_support::Endpoint("192.0.2.7");
  const netflow::DateTimeFormat date_time_format("%d.%m.%Y", "%H:%M:%S");
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // A heap block of exactly the datagram's size: AddressSanitizer sees a read past it.
    Bytes exact(row.datagram.begin(), row.datagram.end());
    exact.shrink_to_fit();

    const netflow::ExportHeaderRead read = netflow::ReadExportHeader(exact);
    EXPECT_EQ(read.version, row.version);
    EXPECT_EQ(read.malformation, row.malformation);

    netflow::FlowDecoder decoder;
    CountingSink lines;
    const netflow::DatagramSummary decoded = decoder.Decode(sender, exact, kReceived, lines);
    EXPECT_EQ(decoded.header.version, read.version);
    EXPECT_EQ(decoded.header.malformation, read.malformation);
    EXPECT_EQ(lines.records, row.records);
    EXPECT_EQ(decoded.records, row.records);
    // An unknown version is not NetFlow at all: not decoded, nor malformed.
    const bool broken = row.malformation && row.malformation != Malformation::kUnknownVersion;
    EXPECT_EQ(decoded.malformed, broken);
    EXPECT_EQ(decoder.FiguresOf(sender).unsupported_datagrams, row.version ? 0u : 1u);

    figures::ExporterFigures figures;
    figures.Feed(sender, decoded, exact, kReceived);
    const auto streams = figures.Snapshot(kReceived).exporters;
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].datagrams, 1u);
    EXPECT_EQ(streams[0].Records(), row.records);
    EXPECT_EQ(streams[0].Malformed(), row.malformation ? 1u : 0u);
    if (row.malformation) {
      EXPECT_EQ(streams[0].malformed[static_cast<std::size_t>(*row.malformation)], 1u);
    } else {
      EXPECT_EQ(streams[0].Version(*row.version).datagrams, 1u);
    }

    const doctor::ExportFormat format = doctor::RecogniseExport(exact);
    EXPECT_EQ(format, row.doctor);
    if (format != doctor::ExportFormat::kUnknown) {  // stricter, never looser than the reader
      EXPECT_NE(read.WellFormed(), nullptr);
    }

    test_support::WindowLinesRun packet(date_time_format, netflow::ReportMode::Packet);
    EXPECT_EQ(packet.Bodies(exact, sender, netflow::MakeLocalDateTime(2024, 6, 14)),
              std::vector<std::string>{row.packet_line});
  }
}

}  // namespace
