// A device that sends sFlow to ambrel listen: named in the packet view, decoded in the flow view.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/capture_frames.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/sflow_datagram.h"
#include "tests/support/udp_ports.h"

namespace cli_test {
namespace {

using namespace std::chrono_literals;
using test_support::Bytes;

// One flow sample of a 1000-byte UDP packet 10.1.2.3:5000 to 10.4.5.6:53, 1 in 512, and one
// counter sample.
Bytes SflowDatagram() {
  // The sampled frame has an empty UDP payload and is only 42 bytes long, while the sample states
  // an original length of 1000. Byte counts must therefore come from frame_length, not from the
  // size of the header bytes.
  const Bytes frame = test_support::Ethernet(
      0x0800, test_support::Ipv4("10.1.2.3", "10.4.5.6", 17, test_support::Udp(5000, 53, {})));
  return test_support::SflowDatagram::V4Agent({192, 0, 2, 9}, 7)
      .FlowSample({.sampling_rate = 512, .frame_length = 1000, .header = frame})
      .CounterSample()
      .Build();
}

TEST(AmbrelSflow, ThePacketViewNamesSflowAndItsSampleCount) {
  ListeningAmbrel listening = StartListening("listen", {"--count", "1"});
  ASSERT_TRUE(listening.process);
  ASSERT_TRUE(test_support::SendToLoopback(listening.port, SflowDatagram()));
  const test_support::ChildResult result = listening.process->Wait(20s);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_TRUE(std::regex_match(
      lines[1], std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d,sflow5,2,127\.0\.0\.1)")))
      << lines[1];
}

TEST(AmbrelSflow, TheFlowViewScalesTheSampledFrameByItsRate) {
  ListeningAmbrel listening =
      StartListening("listen", {"--flows", "--format", "json", "--count", "1"});
  ASSERT_TRUE(listening.process);
  ASSERT_TRUE(test_support::SendToLoopback(listening.port, SflowDatagram()));
  const test_support::ChildResult result = listening.process->Wait(20s);

  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // JSON output has no header line, and the counter sample adds no flow, so the flow sample's
  // object is the only line.
  ASSERT_EQ(lines.size(), 1u) << result.out;
  const nlohmann::json flow = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(flow["version"], "sflow5");
  EXPECT_EQ(flow["sourceIPv4Address"], "10.1.2.3");
  EXPECT_EQ(flow["destinationTransportPort"], 53);
  // One sampled packet at 1 in 512 stands for 512 packets, and 512 times 1000 bytes gives 512'000.
  // The rate is still reported in samplingInterval although the counts are already scaled.
  EXPECT_EQ(flow["octetDeltaCount"], 512'000);
  EXPECT_EQ(flow["packetDeltaCount"], 512);
  EXPECT_EQ(flow["samplingInterval"], 512);
}

}  // namespace
}  // namespace cli_test
