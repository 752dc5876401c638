// sFlow v5 datagrams built byte by byte from the published format: recognised, their flow samples
// decoded into flow records, counter samples counted; and tshark's sFlow dissector, an independent
// decoder, reading the same bytes.
#include <gtest/gtest.h>
#include <pcap/dlt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "netflow/flow_decoder.h"
#include "tests/support/capture_frames.h"
#include "tests/support/child_process.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/record_collector.h"
#include "tests/support/sflow_datagram.h"
#include "tests/support/temp_dir.h"

namespace netflow {
namespace {

using test_support::Be;
using test_support::Bytes;
using test_support::Cat;
using test_support::ExactBuffer;
using test_support::RecordCollector;
using test_support::SflowDatagram;
using test_support::SflowFlowSampleDef;

// Decode gets this address as the sender and FiguresOf looks the counts up by it. It stays the
// sender even for the datagram whose own agent address is IPv6.
const ExporterAddress kAgent{.address = IpAddress::V4({192, 0, 2, 9}), .port = 50'000};
constexpr std::int64_t kReceiveNs = 1'718'360'130'000'000'000;
const std::array<std::uint8_t, 16> kAgentV6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                               0,    0,    0,    0,    0, 0, 0, 9};

// A TCP header without options: 2+2+4+4+2+2+4 = 20 bytes. The 0x50 gives a data offset of five
// 32-bit words and 0x02 is the SYN flag; checksum and urgent pointer stay zero.
Bytes Tcp(std::uint16_t source_port, std::uint16_t destination_port) {
  return Cat({Be(source_port, 2), Be(destination_port, 2), Be(1, 4), Be(0, 4), Bytes{0x50, 0x02},
              Be(1024, 2), Be(0, 4)});
}

// The first `size` bytes of a frame, as an agent samples them.
Bytes Cut(Bytes frame, std::size_t size) {
  // Without the min, resize would pad a frame shorter than `size` with zero bytes, which a decoder
  // would read as part of the packet.
  frame.resize(std::min(frame.size(), size));
  return frame;
}

// An Ethernet frame of 1514 bytes, TCP 10.1.2.3:40000 to 10.4.5.6:443, cut to 64 bytes.
SflowFlowSampleDef TcpSample() {
  // The stated length is 14 Ethernet + 20 IPv4 + 20 TCP + 1460 payload = 1514, while just 64 bytes
  // are sampled. The three headers take 54 of them, so the ports survive the cut, but the octet
  // count can only come from frame_length. The sampling rate is left at the builder's default,
  // which the tests expect to be 1000.
  return {.frame_length = 1514,
          .header = Cut(test_support::Ethernet(
                            0x0800, test_support::Ipv4("10.1.2.3", "10.4.5.6", 6,
                                                       Cat({Tcp(40000, 443), Bytes(1460)}))),
                        64)};
}

// An Ethernet frame of 120 bytes tagged for VLAN 100, UDP 2001:db8::1:5353 to 2001:db8::2:53,
// sampled 1 in 256.
SflowFlowSampleDef UdpV6Sample() {
  // Sequence, rate and length differ from TcpSample's, so a value taken from the wrong sample
  // shows up in the expectations. Scaled up, this one packet stands for 256 packets and 120 * 256
  // = 30720 octets.
  return {
      .expanded = true,
      .sequence = 2,
      .sampling_rate = 256,
      .input = 70'000'000,
      .output = 5,
      .frame_length = 120,
      .header = test_support::Ethernet(0x86DD,
                                       test_support::Ipv6("2001:db8::1", "2001:db8::2", 17,
                                                          test_support::Udp(5353, 53, Bytes(50))),
                                       {0x8100})};
}

// Shared by the decoder test, the agent type test and the tshark test. The order of the samples
// fixes which record comes first in the sink and the order of values in tshark's columns, so a
// change here needs new expectations in both places.
Bytes TwoFlowsAndCounters() {
  return SflowDatagram::V4Agent({192, 0, 2, 9}, 41)
      .FlowSample(TcpSample())
      .CounterSample()
      .FlowSample(UdpV6Sample())
      .CounterSample(true)
      .Build();
}

// gtest builds a new fixture object for each test, so the decoder's figures start from nothing and
// the sink is empty. Figures read after one Feed therefore describe that datagram alone.
class SflowTest : public ::testing::Test {
 protected:
  // Records reach sink_ as a side effect; the returned summary covers just this datagram, while
  // FiguresOf adds up over the decoder's life.
  DatagramSummary Feed(const Bytes& datagram) {
    return decoder_.Decode(kAgent, ExactBuffer(datagram).span(), kReceiveNs, sink_);
  }

  FlowDecoder decoder_;
  RecordCollector sink_;
};

TEST_F(SflowTest, FlowSamplesBecomeFlowsScaledByTheirSamplingRate) {
  const DatagramSummary summary = Feed(TwoFlowsAndCounters());

  EXPECT_TRUE(summary.sflow);
  EXPECT_FALSE(summary.malformed);
  // Flow and counter samples both count here: two of each make four. Only the flow samples turn
  // into records.
  EXPECT_EQ(summary.header_count, 4);
  EXPECT_EQ(summary.records, 2u);
  EXPECT_EQ(summary.counter_samples, 2u);
  ASSERT_EQ(sink_.records.size(), 2u);
  // Comparing the whole list also checks the order of the fields and that nothing else was handed
  // over. The octets are 1514 * 1000 = 1514000, from the frame length and not from the 64 sampled
  // bytes, and the one sampled packet becomes 1000.
  const std::vector<std::pair<std::string, std::string>> tcp = {
      {"sourceIPv4Address", "10.1.2.3"},   {"destinationIPv4Address", "10.4.5.6"},
      {"protocolIdentifier", "6"},         {"sourceTransportPort", "40000"},
      {"destinationTransportPort", "443"}, {"octetDeltaCount", "1514000"},
      {"packetDeltaCount", "1000"},        {"samplingInterval", "1000"},
      {"ingressInterface", "3"},           {"egressInterface", "4"}};
  EXPECT_EQ(sink_.records[0].fields, tcp);
  EXPECT_EQ(sink_.records[0].domain, 7u);  // the sub-agent
  const test_support::CollectedRecord& udp = sink_.records[1];
  EXPECT_EQ(udp.Value("sourceIPv6Address"), "2001:db8::1");
  EXPECT_EQ(udp.Value("destinationIPv6Address"), "2001:db8::2");
  EXPECT_EQ(udp.Value("destinationTransportPort"), "53");
  // 120 bytes at 1 in 256.
  EXPECT_EQ(udp.Value("octetDeltaCount"), "30720");
  EXPECT_EQ(udp.Value("ingressInterface"), "70000000");  // beyond the compact form's 30 bits

  const ExporterFigures figures = decoder_.FiguresOf(kAgent);
  EXPECT_EQ(figures.sflow_datagrams, 1u);
  EXPECT_EQ(figures.records, 2u);
  EXPECT_EQ(figures.counter_samples, 2u);
  // The two flow samples carry rates of 1000 and 256; after this datagram the exporter's figure is
  // that of the second.
  EXPECT_EQ(figures.sampling_interval, 256u);
  EXPECT_EQ(figures.unsupported_datagrams, 0u);
}

TEST_F(SflowTest, AnIpv6AgentAndAnIpv4HeaderWithoutItsPorts) {
  // The first header is cut to 22 bytes: the 20 of IPv4 and two of TCP. The source port's bytes
  // are there but the destination port's are not, and the record is expected to carry no source
  // port either. Its octets are 40 * 10 = 400, again from frame_length. The second sample has no
  // packet header to read, so it can say how many packets it stands for but not whose.
  Feed(
      SflowDatagram::V6Agent(kAgentV6)
          .FlowSample({.sampling_rate = 10,
                       .header_protocol = 11,  // IPv4, no link layer
                       .frame_length = 40,
                       .header = Cut(test_support::Ipv4("10.0.0.1", "10.0.0.2", 6, Tcp(1, 2)), 22)})
          .FlowSample({.sampling_rate = 10, .header = {}})  // no raw packet header record
          .Build());

  ASSERT_EQ(sink_.records.size(), 2u);
  EXPECT_EQ(sink_.records[0].Value("sourceIPv4Address"), "10.0.0.1");
  EXPECT_EQ(sink_.records[0].Value("sourceTransportPort"), "<none>");  // cut before the ports
  EXPECT_EQ(sink_.records[0].Value("octetDeltaCount"), "400");
  // A sample without a decodable packet is still handed over, so its packets are not lost from the
  // totals.
  EXPECT_EQ(sink_.records[1].Value("sourceIPv4Address"), "<none>");
  EXPECT_EQ(sink_.records[1].Value("packetDeltaCount"), "10");
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores, as gtest demands.
  std::string name;
  Bytes datagram;
  std::size_t records = 0;  // handed over before the fault
  bool malformed = true;
};

std::vector<Case> Cases() {
  // Three cases are made from this one valid datagram: cut after 20 bytes, followed by non-zero
  // bytes, and followed by zero padding. What differs in their results is then due to the change
  // at the end alone.
  const Bytes good = SflowDatagram::V4Agent({192, 0, 2, 9}).FlowSample(TcpSample()).Build();
  // The lengths lie in different places. In the first case a sample states 400 bytes but brings 8;
  // in the second the count promises 0xFFFFFFFF samples and one follows, so reading must stop at
  // the end of the data. In the third a record states 500 bytes with 16 behind it, after the 28
  // fixed bytes of a flow sample and a record count of 1. The 20-byte cut ends inside the datagram
  // header, before uptime and sample count. Zero padding and an unknown sample format are no
  // faults.
  return {
      {"SampleLengthPastTheDatagram",
       SflowDatagram::V4Agent({192, 0, 2, 9})
           .FlowSample(TcpSample())
           .Sample(1, Bytes(8), 400)
           .Build(),
       1},
      {"SampleCountAboveItsSamples",
       SflowDatagram::V4Agent({192, 0, 2, 9})
           .FlowSample(TcpSample())
           .SampleCount(0xFFFFFFFF)
           .Build(),
       1},
      {"RecordLengthPastItsSample",
       SflowDatagram::V4Agent({192, 0, 2, 9})
           .Sample(1, Cat({Bytes(28), Be(1, 4), Be(1, 4), Be(500, 4), Bytes(16)}))
           .Build()},
      {"HeaderCutShort", Bytes(good.begin(), good.begin() + 20)},
      {"NonZeroBytesAfterTheLastSample", Cat({good, Bytes{0, 0, 0, 1}}), 1},
      {"ZeroPaddingAfterTheLastSample", Cat({good, Bytes(12)}), 1, false},
      {"UnknownSampleFormatSkipped",
       SflowDatagram::V4Agent({192, 0, 2, 9})
           .Sample(0x1234, Bytes(12))
           .FlowSample(TcpSample())
           .Build(),
       1, false},
  };
}

// Deriving from SflowTest gives the parameterised tests the same Feed, decoder and sink.
class SflowCaseTest : public SflowTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SflowCaseTest, KeepsTheSamplesBeforeAFault) {
  const DatagramSummary summary = Feed(GetParam().datagram);
  // Even the datagram cut inside its header is recognised as sFlow: it must count as a malformed
  // one, not as an unsupported one.
  EXPECT_TRUE(summary.sflow);
  EXPECT_EQ(summary.malformed, GetParam().malformed);
  EXPECT_EQ(sink_.records.size(), GetParam().records);
  // One per datagram, however many samples were read before the fault.
  EXPECT_EQ(decoder_.FiguresOf(kAgent).malformed_datagrams, GetParam().malformed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SflowCaseTest, ::testing::ValuesIn(Cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_F(SflowTest, OtherAgentAddressTypesAreNoSflow) {
  Bytes datagram = TwoFlowsAndCounters();
  // Bytes 4 to 7 hold the agent's address type in network order, 1 for IPv4 and 2 for IPv6.
  // Setting the last of them to 3 leaves the version and the samples untouched, yet the datagram
  // is no longer taken for sFlow.
  datagram[7] = 3;
  const DatagramSummary summary = Feed(datagram);
  EXPECT_FALSE(summary.sflow);
  EXPECT_EQ(decoder_.FiguresOf(kAgent).unsupported_datagrams, 1u);
}

TEST(SflowTshark, DecodesTheSameSamples) {
  // A machine without tshark skips the test and does not fail it.
  if (::access("/usr/bin/tshark", X_OK) != 0) {
    GTEST_SKIP() << "tshark is not installed";
  }
  test_support::TempDir dir;
  const std::string file = dir.File("sflow.pcap");
  // tshark reads captures, so the datagram is wrapped in UDP, IPv4 and Ethernet. The outer
  // addresses and ports therefore appear in the output next to the sampled ones.
  test_support::WritePcap(
      file, DLT_EN10MB,
      {{test_support::Ethernet(
          0x0800, test_support::Ipv4("127.0.0.1", "127.0.0.1", 17,
                                     test_support::Udp(50000, 6343, TwoFlowsAndCounters())))}});
  // The -d rule sends UDP port 6343 to the sFlow dissector whatever tshark would pick by itself.
  // Columns come out in the order of the -e options, separated by tabs, and occurrence=a with the
  // aggregator joins repeated values by semicolons: "1000;256" are the rates of the two flow
  // samples. Adding, dropping or moving a field changes the expected line below.
  const test_support::ChildResult result =
      test_support::RunChild({"/usr/bin/tshark",
                              "-r",
                              file,
                              "-d",
                              "udp.port==6343,sflow",
                              "-T",
                              "fields",
                              "-E",
                              "occurrence=a",
                              "-E",
                              "aggregator=;",
                              "-e",
                              "sflow_245.version",
                              "-e",
                              "sflow_245.agent",
                              "-e",
                              "sflow_245.sub_agent_id",
                              "-e",
                              "sflow_245.sequence_number",
                              "-e",
                              "sflow_245.numsamples",
                              "-e",
                              "sflow.flow_sample.sampling_rate",
                              "-e",
                              "sflow_245.header.frame_length",
                              "-e",
                              "ip.src",
                              "-e",
                              "ipv6.src",
                              "-e",
                              "tcp.srcport",
                              "-e",
                              "udp.dstport",
                              "-e",
                              "sflow.counters_sample.sequence_number"},
                             std::chrono::seconds(30));
  // Checked first and fatally, so a tshark that fails shows its error text and not a confusing
  // difference in output.
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Outer and sampled packets both give ip.src and udp.dstport: the capture's first.
  EXPECT_EQ(result.out,
            "5\t192.0.2.9\t7\t41\t4\t1000;256\t1514;120\t127.0.0.1;10.1.2.3\t2001:db8::1\t40000\t"
            "6343;53\t1;1\n");
}

}  // namespace
}  // namespace netflow
