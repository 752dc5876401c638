// The receive buffer the kernel grants, with and without the privilege to pass
// net.core.rmem_max: run as root and, under the nonroot label, as an unprivileged user.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "capture/datagram_receiver.h"
#include "capture/udp/udp_socket.h"

namespace capture {
namespace {

constexpr int kCapNetAdmin = 12;

bool MayForceBuffers() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) == 0) {
      std::uint64_t capabilities = 0;
      std::istringstream(line.substr(7)) >> std::hex >> capabilities;
      return (capabilities >> kCapNetAdmin & 1) != 0;
    }
  }
  return false;
}

int RmemMax() {
  int bytes = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> bytes;
  return bytes;
}

// Granted sizes are shown in the units asked for: getsockopt's doubled figure, halved.
TEST(ReceiveBufferTest, GrantsWhatThePrivilegeAllows) {
  const int rmem_max = RmemMax();
  ASSERT_GT(rmem_max, 0);
  const int beyond = rmem_max + 1024 * 1024;
  const UdpSocket small = UdpSocket::Bind("127.0.0.1", 0, 64 * 1024);
  EXPECT_EQ(small.ReceiveBufferGranted(), 64 * 1024);
  EXPECT_EQ(small.ReceiveBufferBytes(), 2 * 64 * 1024);
  const UdpSocket large = UdpSocket::Bind("127.0.0.1", 0, beyond);
  if (MayForceBuffers()) {
    EXPECT_EQ(large.ReceiveBufferGranted(), beyond) << "SO_RCVBUFFORCE passes rmem_max";
  } else {
    EXPECT_EQ(large.ReceiveBufferGranted(), rmem_max) << "SO_RCVBUF stops at rmem_max";
  }
}

// The capture's counts carry the granted size, for the figures that show it; by default it asks
// for 32 MiB.
TEST(ReceiveBufferTest, TheReceiversCountsCarryTheGrantedSize) {
  DatagramReceiver::Options options;
  options.address = "127.0.0.1";
  EXPECT_EQ(options.receive_buffer_bytes, 32 * 1024 * 1024);
  options.receive_buffer_bytes = 128 * 1024;
  const DatagramReceiver receiver(options, [](DatagramReceiver&, const ReceivedDatagram&) {});
  EXPECT_EQ(receiver.Counts().receive_buffer_bytes, 128u * 1024);
}

}  // namespace
}  // namespace capture
