// ambrel read: captures made byte by byte, in both file formats and every link type it knows.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pcap/dlt.h>
#include <algorithm>

#include "tests/cli/ambrel_runner.h"
#include "tests/support/capture_frames.h"
#include "tests/support/flow_datagram.h"
#include "tests/support/temp_dir.h"
#include "tools/netflow_v5_writer.h"

namespace cli_test {
namespace {

using test_support::Bytes;
using test_support::Frame;

constexpr std::uint16_t kIpv4 = 0x0800;
constexpr std::uint16_t kIpv6 = 0x86DD;
constexpr std::uint8_t kUdp = 17;
// 2024-06-14 10:00:00 UTC
constexpr std::int64_t kT0 = 1'718'359'200'000'000'000;
// Frame times are nanoseconds since the Unix epoch, so adding one kSecond moves a frame's printed
// time on by one second.
constexpr std::int64_t kSecond = 1'000'000'000;

// One v5 datagram, one record: 10.0.0.1:1234 -> 10.0.0.200:80, 5000 bytes, from 10 s to 5 s
// before the exporter's clock.
Bytes V5Datagram() {
  const nf5::FlowRecord record = ExampleFlowRecord();
  nf5::Header header;
  // Uptimes are in milliseconds. The example record runs from 50'000 to 55'000, so against 60'000
  // it began 10 s and ended 5 s earlier; the flow view of the frame captured at 10:00:05 therefore
  // expects 09:59:55 and 10:00:00.
  header.SysUptime = 60'000;
  return nf5::EncodeDatagram(header, std::span(&record, 1));
}

Bytes V4(const std::string& source, std::uint16_t port, const Bytes& payload = V5Datagram()) {
  return test_support::Ipv4(source, "192.0.2.1", kUdp, test_support::Udp(40000, port, payload));
}

// Ethernet frames: plain, VLAN-tagged, IPv6, cut short, a later fragment, another port, TCP.
std::vector<Frame> MixedEthernetFrames() {
  Frame truncated{test_support::Ethernet(kIpv4, V4("192.0.2.9", 2055)), kT0 + 3 * kSecond};
  // The wire length is taken before the cut, because a frame is truncated when it was longer than
  // the bytes kept. The 60 bytes left hold 42 bytes of Ethernet, IPv4 and UDP headers and 18 of
  // the datagram, less than the 24-byte v5 header.
  truncated.wire_length = static_cast<std::uint32_t>(truncated.bytes.size());
  truncated.bytes.resize(60);
  // A fragment after the first carries no UDP header, so its ports are unknown; it is expected to
  // be counted as skipped.
  const Bytes later_fragment = test_support::Ipv4("192.0.2.9", "192.0.2.1", kUdp, Bytes(64, 0),
                                                  test_support::Ipv4Fragment{8, false});
  // Order matters: another test takes the truncated frame and the fragment by their indexes 3 and
  // 4. Each frame's offset from kT0 in whole seconds equals its index, so a gap in the printed
  // times tells which frame was left out.
  return {
      {test_support::Ethernet(kIpv4, V4("192.0.2.7", 2055)), kT0},
      {test_support::Ethernet(kIpv4, V4("192.0.2.8", 2055), {0x8100}), kT0 + kSecond + 999'999},
      {test_support::Ethernet(kIpv6,
                              test_support::Ipv6("2001:db8::7", "2001:db8::1", kUdp,
                                                 test_support::Udp(40000, 2055, V5Datagram()))),
       kT0 + 2 * kSecond},
      truncated,
      {test_support::Ethernet(kIpv4, later_fragment), kT0 + 4 * kSecond},
      {test_support::Ethernet(kIpv4, V4("192.0.2.10", 9995)), kT0 + 5 * kSecond},
      {test_support::Ethernet(kIpv4, test_support::Ipv4("192.0.2.9", "192.0.2.1", 6, Bytes(20, 0))),
       kT0 + 6 * kSecond},
  };
}

// Four of the seven frames print, on ports 2055 and 9995 alike. Seconds 03 and 04 are the
// truncated frame and the fragment; 06 is the TCP packet, which kSkipped does not count either.
// The second frame's extra 999'999 ns do not show, as lines carry whole seconds.
const char* const kMixedPacketLines =
    "time,version,count,peer\n"
    "06/14/24 10:00:00,5,1,192.0.2.7\n"
    "06/14/24 10:00:01,5,1,192.0.2.8\n"
    "06/14/24 10:00:02,5,1,2001:db8::7\n"
    "06/14/24 10:00:05,5,1,192.0.2.10\n";
const char* const kSkipped = "ambrel: skipped 1 IP fragment and 1 truncated frame\n";

// The expected times lie in 2024, so they can only come from the capture, not from the clock of
// the run. Skipped frames leave the status at zero as long as other datagrams decode.
TEST(AmbrelRead, PcapAndPcapngGiveTheSameLinesWithTheCapturesTimes) {
  test_support::TempDir dir;
  const std::vector<Frame> frames = MixedEthernetFrames();
  test_support::WritePcap(dir.File("mixed.pcap"), DLT_EN10MB, frames);
  test_support::WritePcapng(dir.File("mixed.pcapng"), DLT_EN10MB, frames);
  for (const char* name : {"mixed.pcap", "mixed.pcapng"}) {
    const test_support::ChildResult result = RunAmbrel({"read", dir.File(name)});
    EXPECT_EQ(result.exit_status, 0) << name << ": " << result.err;
    EXPECT_EQ(result.out, kMixedPacketLines) << name;
    EXPECT_EQ(result.err, kSkipped) << name;
  }
}

TEST(AmbrelRead, PortSelectionFlowViewStandardInputAndTimeZone) {
  test_support::TempDir dir;
  test_support::WritePcap(dir.File("mixed.pcap"), DLT_EN10MB, MixedEthernetFrames());
  const std::string capture = test_support::ReadBytes(dir.File("mixed.pcap"));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string input;
    std::string out;
  };
  // The "-" case gets the bytes of the same file on standard input. Port 9995 selects a single
  // frame, which keeps each expected text to a header and one line. Berlin is two hours ahead of
  // UTC in June, so 10:00:05 prints as 12:00:05.
  const Case cases[] = {
      {{"read", dir.File("mixed.pcap"), "--port", "9995"},
       kFixedEnvironment,
       "",
       "time,version,count,peer\n06/14/24 10:00:05,5,1,192.0.2.10\n"},
      {{"read", "-", "--port", "9995", "--flows"},
       kFixedEnvironment,
       capture,
       "time,start,end,source,destination,size\n"
       "06/14/24 10:00:05,06/14/24 09:59:55,06/14/24 10:00:00,10.0.0.1:1234,10.0.0.200:80,5000\n"},
      {{"read", dir.File("mixed.pcap"), "--port", "9995", "--crlf"},
       {"LC_ALL=C", "TZ=Europe/Berlin"},
       "",
       "time,version,count,peer\r\n06/14/24 12:00:05,5,1,192.0.2.10\r\n"},
  };
  for (const Case& c : cases) {
    const test_support::ChildResult result = RunAmbrel(c.args, c.environment, c.input);
    EXPECT_EQ(result.exit_status, 0) << c.args[1] << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[1];
  }
}

TEST(AmbrelRead, EveryLinkTypeItKnows) {
  test_support::TempDir dir;
  const Bytes v4 = V4("192.0.2.7", 2055);
  struct Case {
    const char* name;
    int link_type;
    Bytes frame;
  };
  const Case cases[] = {
      {"sll", DLT_LINUX_SLL, test_support::LinuxSll(kIpv4, v4)},
      {"sll2", DLT_LINUX_SLL2, test_support::LinuxSll2(kIpv4, v4)},
      {"raw", DLT_RAW, v4},
      {"null", DLT_NULL, test_support::BsdNull(AF_INET, v4)},
      {"loop", DLT_LOOP,
       [&] {
         // Sized first: GCC 12 misreads an insert after a four-byte list as an overflow.
         Bytes frame(4 + v4.size(), 0);
         // DLT_LOOP stores the address family in network byte order, so the 2 for IPv4 goes into
         // the last of the four bytes. DLT_NULL uses the byte order of the capturing host instead.
         frame[3] = 2;
         std::copy(v4.begin(), v4.end(), frame.begin() + 4);
         return frame;
       }()},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File(std::string(c.name) + ".pcapng");
    test_support::WritePcapng(file, c.link_type, {{c.frame, kT0}});
    const test_support::ChildResult result = RunAmbrel({"read", file});
    EXPECT_EQ(result.exit_status, 0) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "time,version,count,peer\n06/14/24 10:00:00,5,1,192.0.2.7\n") << c.name;
  }
}

// A v9 data set whose template the capture never holds: read says so at the end, as listen does.
TEST(AmbrelRead, SaysWhichSetsWaitedForATemplateThatNeverCame) {
  test_support::TempDir dir;
  // The 20 bytes in the expected message are the set's contents without its four-byte set header,
  // and port 40000 of the peer is the fixed source port that V4 gives its datagrams.
  const Bytes data_only = test_support::FlowDatagram::V9(0).Data(256, Bytes(20, 1)).Build();
  test_support::WritePcap(dir.File("no_template.pcap"), DLT_EN10MB,
                          {{test_support::Ethernet(kIpv4, V4("192.0.2.7", 2055, data_only)), kT0}});
  const test_support::ChildResult result = RunAmbrel({"read", dir.File("no_template.pcap")});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err,
            "waiting: 1 set (20 bytes) for v9 template 256 of 192.0.2.7:40000 source ID 0\n");
}

TEST(AmbrelRead, ACaptureWhoseEveryDatagramWasSkippedFailsAndSaysWhy) {
  test_support::TempDir dir;
  std::vector<Frame> frames = MixedEthernetFrames();
  // The braces copy both frames before the assignment replaces the vector's contents, so reading
  // from the vector being assigned works.
  frames = {frames[3], frames[4]};  // the frame cut short and the later fragment
  test_support::WritePcap(dir.File("skipped.pcap"), DLT_EN10MB, frames);
  const test_support::ChildResult result = RunAmbrel({"read", dir.File("skipped.pcap")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "time,version,count,peer\n");
  EXPECT_EQ(result.err, std::string(kSkipped) +
                            "ambrel: no datagram could be decoded: every UDP frame was skipped\n");
  // Datagrams to other ports were read, not skipped: nothing to print is no failure then.
  test_support::WritePcap(dir.File("mixed.pcap"), DLT_EN10MB, MixedEthernetFrames());
  EXPECT_EQ(RunAmbrel({"read", dir.File("mixed.pcap"), "--port", "1"}).exit_status, 0);
}

TEST(AmbrelRead, UnreadableCapturesFailWithStatusOne) {
  test_support::TempDir dir;
  test_support::WriteBytes(dir.File("notes.txt"), "not a capture at all, just some text\n");
  // This file is well formed; its link type alone is the reason to refuse it.
  test_support::WritePcap(dir.File("usb.pcap"), DLT_USB_LINUX, {{Bytes(64, 0), kT0}});
  test_support::WritePcap(dir.File("cut.pcap"), DLT_EN10MB, MixedEthernetFrames());
  std::string cut = test_support::ReadBytes(dir.File("cut.pcap"));
  cut.resize(cut.size() - 10);  // the last record's data ends early
  test_support::WriteBytes(dir.File("cut.pcap"), cut);
  struct Case {
    std::string file;
    std::string message_part;
  };
  const Case cases[] = {
      {dir.File("missing.pcap"), "No such file or directory"},
      {dir.File("notes.txt"), "unknown file format"},
      {dir.File("usb.pcap"), "link type USB_LINUX is not supported"},
      {dir.File("cut.pcap"), "truncated"},
  };
  for (const Case& c : cases) {
    const test_support::ChildResult result = RunAmbrel({"read", c.file});
    EXPECT_EQ(result.exit_status, 1) << c.file;
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the message starts with the prefix and the file's path. The reason after it is matched only
    // in part.
    EXPECT_EQ(result.err.rfind("ambrel: cannot read capture " + c.file, 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace cli_test
