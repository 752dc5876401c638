// Debian's softflowd as a real exporter: the records decoded from its exports must be the flows
// of the capture it replayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "netflow/flow_decoder.h"
#include "tests/support/record_collector.h"
#include "tests/support/softflowd_export.h"
#include "tests/support/temp_dir.h"

namespace netflow {
namespace {

using test_support::CapturedFlow;
using test_support::CollectedRecord;

// The same value goes to Decode and FiguresOf, as the figures are kept per exporter.
const ExporterAddress kLoopback{.address = IpAddress::V4({127, 0, 0, 1}), .port = 0};

// Reduces a decoded record to the fields the capture knows. A missing address becomes an empty
// text and a missing number 0, so a field the decoder failed to deliver shows as a difference
// between flows and not as a crash.
CapturedFlow FlowOf(const CollectedRecord& record) {
  const FlowSummary& flow = record.summary;
  return CapturedFlow{
      .source = flow.source.address ? AddressText(*flow.source.address) : "",
      .destination = flow.destination.address ? AddressText(*flow.destination.address) : "",
      .source_port = flow.source.port,
      .destination_port = flow.destination.port,
      .protocol = flow.protocol.value_or(0),
      .packets = flow.packets.value_or(0),
      .bytes = flow.bytes.value_or(0),
  };
}

// One capture for every version: making it starts python and scapy.
class SoftflowdExportTest : public ::testing::TestWithParam<int> {
 protected:
  // gtest calls this once before the suite's first test, outside any test object, which is why the
  // directory and the capture are static pointers. The directory must exist first, as the capture
  // is written into it.
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir();
    capture_ = new test_support::FlowCapture(test_support::MakeFlowCapture(dir_->Path()));
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the directory outlives the capture made in it.
    delete capture_;
    delete dir_;
  }

  static test_support::TempDir* dir_;
  static test_support::FlowCapture* capture_;
};

test_support::TempDir* SoftflowdExportTest::dir_ = nullptr;
test_support::FlowCapture* SoftflowdExportTest::capture_ = nullptr;

TEST_P(SoftflowdExportTest, DecodedRecordsAreTheCapturedFlows) {
  const test_support::FlowCapture& capture = *capture_;
  const auto datagrams = test_support::ExportWithSoftflowd(capture.pcap, GetParam(), dir_->Path());
  ASSERT_FALSE(datagrams.empty()) << "softflowd -v " << GetParam() << " exported nothing";

  // A new decoder for each version, so no template learned from one export can help to decode
  // another.
  FlowDecoder decoder;
  test_support::RecordCollector sink;
  for (const auto& datagram : datagrams) {
    const DatagramSummary summary = decoder.Decode(kLoopback, datagram, 0, sink);
    EXPECT_FALSE(summary.malformed);
  }
  std::vector<CapturedFlow> decoded;
  for (const CollectedRecord& record : sink.records) {
    EXPECT_EQ(record.version, GetParam());
    EXPECT_NE(record.summary.start.kind, FlowMoment::Kind::kUnknown);
    decoded.push_back(FlowOf(record));
  }
  // Records arrive in the order softflowd exports them, which need not be the capture's. Just this
  // side is sorted, so the comparison relies on capture.flows being in order already.
  std::sort(decoded.begin(), decoded.end());
  std::vector<CapturedFlow> expected = capture.flows;
  if (GetParam() == 5) {  // v5 carries IPv4 only
    // IPv6 addresses are told by the colon in their text. Without this the IPv6 flows would be
    // expected from an export that cannot hold them.
    std::erase_if(expected, [](const CapturedFlow& flow) {
      return flow.source.find(':') != std::string::npos;
    });
  }
  EXPECT_EQ(decoded, expected);
  // Nothing may be left waiting for a template, or flows would be missing without any datagram
  // being malformed.
  EXPECT_TRUE(decoder.Waiting().empty());
  EXPECT_EQ(decoder.FiguresOf(kLoopback).malformed_datagrams, 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, SoftflowdExportTest, ::testing::Values(5, 9, 10),
                         [](const auto& param_info) {
                           return "V" + std::to_string(param_info.param);
                         });

}  // namespace
}  // namespace netflow
