// Real exports: Debian's softflowd turns a capture made with scapy into NetFlow v5, v9 and IPFIX
// datagrams on 127.0.0.1, and the figures judge their headers.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "capture/udp/udp_socket.h"
#include "figures/exporter_figures.h"
#include "tests/figures/figures_feed.h"
#include "tests/support/background_process.h"
#include "tests/support/softflowd_export.h"
#include "tests/support/temp_dir.h"

namespace {

using netflow::ExportVersion;
using std::chrono::milliseconds;

constexpr const char* kSoftflowd = "/usr/sbin/softflowd";
// Also the number of v5 records expected, since each packet of the capture makes one flow.
constexpr int kFlows = 100;

// Has to be the wall clock: the figures compare this receive time with the export time in the
// header, and a monotonic clock would make the offset meaningless.
std::int64_t UtcNanos() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The braces widen tv_sec to 64 bits before the multiplication, whatever the width of time_t.
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// kFlows UDP packets, each its own flow (source ports differ).
void WriteCapture(const test_support::TempDir& dir, const std::string& path) {
  // Source ports run from 1000 to 1099. The path is placed between single quotes in the Python
  // source, so it must not contain one itself.
  const std::string script =
      "from scapy.all import IP, UDP, Ether, wrpcap\n"
      "wrpcap('" +
      path +
      "', [Ether()/IP(src='10.0.0.1', dst='10.0.0.2')/UDP(sport=1000 + i, "
      "dport=53)/b'x' for i in range(" +
      std::to_string(kFlows) + ")])\n";
  test_support::BackgroundProcess python({"/usr/bin/python3", "-c", script}, dir.File("scapy.log"));
  ASSERT_TRUE(python.WaitForExit(milliseconds(60'000)));
}

// Feeds every datagram that arrives until none has come for half a second.
void Receive(capture::UdpSocket& socket, figures::ExporterFigures& figures) {
  // Larger than the biggest UDP payload, so no datagram is cut off.
  std::array<std::uint8_t, 65536> buffer{};
  pollfd watched{socket.Fd(), POLLIN, 0};
  // A timeout returns 0 and an error -1; both end the loop.
  while (poll(&watched, 1, 500) > 0) {
    const capture::Reception reception = socket.Receive(buffer);
    if (reception.status == capture::Reception::Status::kDatagram) {
      // No decoded record count is passed, which is why the IPFIX run below ends with datagrams
      // without records.
      figures_test::Feed(figures, reception.peer, std::span(buffer.data(), reception.size),
                         UtcNanos());
    }
  }
}

class SoftflowdExport : public testing::TestWithParam<int> {};

// The parameter is the NetFlow version number handed to softflowd, with 10 meaning IPFIX.
TEST_P(SoftflowdExport, HeadersAreWellFormedAndNothingIsLost) {
  if (access(kSoftflowd, X_OK) != 0) {
    GTEST_SKIP() << kSoftflowd << " is not installed";
  }
  test_support::TempDir dir;
  const std::string capture = dir.File("flows.pcap");
  WriteCapture(dir, capture);
  // Port 0 lets the kernel pick a free one. The socket has to be bound before softflowd starts:
  // what it sends then waits in the socket until Receive reads it.
  auto socket = capture::UdpSocket::Bind("127.0.0.1", 0, 1 << 20);
  figures::ExporterFigures figures;
  test_support::RunSoftflowd(capture, socket.Port(), GetParam(), dir.Path());
  Receive(socket, figures);

  const auto snapshot = figures.Snapshot(UtcNanos());
  ASSERT_EQ(snapshot.exporters.size(), 1u) << "no export arrived";
  const auto& row = snapshot.exporters[0];
  EXPECT_EQ(netflow::AddressText(row.exporter.address), "127.0.0.1");
  EXPECT_EQ(row.Malformed(), 0u);
  // Guards the dereference in the next check.
  ASSERT_TRUE(row.clock_offset_ms);
  EXPECT_LT(std::abs(*row.clock_offset_ms), 2000) << "softflowd runs on this machine's clock";
  const ExportVersion version = GetParam() == 5   ? ExportVersion::kV5
                                : GetParam() == 9 ? ExportVersion::kV9
                                                  : ExportVersion::kIpfix;
  const auto& figures_of_version = row.Version(version);
  // Equal totals mean that no datagram came in under another version.
  EXPECT_EQ(figures_of_version.datagrams, row.datagrams);
  EXPECT_EQ(figures_of_version.lost, 0u);
  EXPECT_EQ(figures_of_version.restarts, 0u);
  if (version == ExportVersion::kV5) {
    EXPECT_EQ(figures_of_version.records, std::uint64_t{kFlows});
    // Rounded up, as a v5 datagram holds at most 30 records: (100 + 29) / 30 = 4, three full ones
    // and one with 10.
    EXPECT_EQ(row.datagrams, (kFlows + 29) / 30);
  }
  if (version == ExportVersion::kIpfix) {
    // Without a decoder the records are unknown and loss is not judged.
    EXPECT_EQ(figures_of_version.datagrams_without_records, row.datagrams);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, SoftflowdExport, testing::Values(5, 9, 10),
                         [](const auto& test_info) {
                           // Gives the tests the suffixes v5, v9 and v10.
                           return "v" + std::to_string(test_info.param);
                         });

}  // namespace
