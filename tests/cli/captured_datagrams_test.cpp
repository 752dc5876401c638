// The datagrams of a capture file as ambrel read hands them on: each with its real sender and
// the capture's timestamp, to the chosen port only.

#include "cli/read/captured_datagrams.h"

#include <gtest/gtest.h>
#include <pcap/dlt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/capture_frames.h"
#include "tests/support/endpoint.h"
#include "tests/support/temp_dir.h"

namespace cli {
namespace {

using test_support::Bytes;
using test_support::Frame;

// Writes four built frames to a temporary pcapng file and reads them back through
// ForEachCapturedDatagram twice, once for port 2055 and once with no port. The callback copies
// each datagram into a list of Seen, which must equal the expected list in content and order. The
// counters are checked beside it, since they also cover frames that are not handed on.
constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint16_t kIpv6 = 0x86DD;
constexpr std::uint8_t kUdp = 17;
constexpr std::int64_t kT0 = 1'718'359'200'000'000'000;  // 2024-06-14 10:00:00 UTC

// Owns its bytes, so the comparison after the read does not depend on how long the datagram given
// to the callback stays valid.
struct Seen {
  Bytes bytes;
  netflow::ExporterAddress sender;
  std::int64_t receive_time_ns = 0;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Wraps the payload from the inside out: UDP, then IPv4, then Ethernet. The destination address is
// fixed because no check looks at it.
Frame V4Frame(const char* source, std::uint16_t source_port, std::uint16_t port,
              const Bytes& payload, std::int64_t time_ns) {
  return {test_support::Ethernet(kIpv4,
                                 test_support::Ipv4(source, "192.0.2.1", kUdp,
                                                    test_support::Udp(source_port, port, payload))),
          time_ns};
}

Frame V6Frame(const char* source, std::uint16_t source_port, std::uint16_t port,
              const Bytes& payload, std::int64_t time_ns) {
  return {test_support::Ethernet(kIpv6,
                                 test_support::Ipv6(source, "2001:db8::1", kUdp,
                                                    test_support::Udp(source_port, port, payload))),
          time_ns};
}

TEST(CapturedDatagrams, EachCarriesItsSenderAndTheCapturesTimeToTheNanosecond) {
  const Bytes first = {1, 2, 3};
  const Bytes second = {4, 5};
  const Bytes third = {6};
  // The 123 and 456 ns at the end of two times would vanish if times were cut to microseconds.
  const std::vector<Frame> frames = {
      V4Frame("192.0.2.7", 40000, 2055, first, kT0 + 123),
      V6Frame("2001:db8::7", 40001, 2055, second, kT0 + 2'000'000'456),
      V4Frame("192.0.2.8", 9996, 9995, third, kT0 + 3'000'000'000),  // another port
      {test_support::Ethernet(
           kIpv4, test_support::Ipv4("192.0.2.9", "192.0.2.1", kUdp, Bytes(64, 0), {8, false})),
       kT0 + 4'000'000'000},  // a later fragment: no datagram of its own
  };
  test_support::TempDir dir;
  for (const std::optional<std::uint16_t> port :
       {std::optional<std::uint16_t>(2055), std::optional<std::uint16_t>()}) {
    SCOPED_TRACE(port ? "port 2055" : "every port");
    test_support::WritePcapng(dir.File("mixed.pcapng"), DLT_EN10MB, frames);
    CaptureFile capture(dir.File("mixed.pcapng"));
    ReadCounts counts;
    std::vector<Seen> seen;
    ForEachCapturedDatagram(capture, port, counts, [&](const capture::ReceivedDatagram& datagram) {
      seen.push_back({{datagram.bytes.begin(), datagram.bytes.end()},
                      datagram.sender,
                      datagram.receive_time_ns});
    });
    std::vector<Seen> expected = {
        {first, test_support::Endpoint("192.0.2.7", 40000), kT0 + 123},
        {second, test_support::Endpoint("2001:db8::7", 40001), kT0 + 2'000'000'456},
    };
    if (!port) {
      expected.push_back({third, test_support::Endpoint("192.0.2.8", 9996), kT0 + 3'000'000'000});
    }
    EXPECT_EQ(seen, expected);
    // Frames and UDP datagrams are counted whatever the port, so they stay 4 and 3 in both rounds,
    // while datagrams is 2 with the port and 3 without. The fragment counts as a frame but not as
    // UDP.
    EXPECT_EQ(counts.frames, 4U);
    EXPECT_EQ(counts.udp, 3U);
    EXPECT_EQ(counts.datagrams, expected.size());
    EXPECT_EQ(counts.fragments, 1U);
  }
}

}  // namespace
}  // namespace cli
