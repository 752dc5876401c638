// One system call takes many datagrams: each whole in its own slot, in order, with its sender;
// longer ones are dropped whole without moving the others.

#include "capture/udp/udp_socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/capture/byte_pattern.h"
#include "tests/capture/loopback_sender.h"

namespace capture_test {
namespace {

using capture::Reception;
using capture::UdpSocket;

TEST(UdpSocketTest, ReceivesABatchOfDatagramsEachInItsSlot) {
  constexpr std::size_t kSlot = 2048;
  const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 24, 9000, 1464};
  UdpSocket socket = UdpSocket::Bind("127.0.0.1", 0, 1 << 20);
  const LoopbackSender sender;
  for (const std::size_t size : sizes) {
    sender.Send(socket.Port(), BytePattern(size));  // on loopback, queued once sent
  }

  std::vector<std::uint8_t> buffers(16 * kSlot);
  std::vector<Reception> receptions(16);
  ASSERT_EQ(socket.ReceiveMany(buffers, kSlot, receptions), std::size(sizes));
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i]);
    const Reception& reception = receptions[i];
    EXPECT_EQ(reception.size, sizes[i]);
    if (sizes[i] > kSlot) {
      EXPECT_EQ(reception.status, Reception::Status::kTooLong);
      continue;
    }
    ASSERT_EQ(reception.status, Reception::Status::kDatagram);
    EXPECT_EQ(reception.peer.port, sender.Port());
    const auto slot = buffers.begin() + static_cast<std::ptrdiff_t>(i * kSlot);
    EXPECT_EQ(std::vector<std::uint8_t>(slot, slot + static_cast<std::ptrdiff_t>(sizes[i])),
              BytePattern(sizes[i]));
  }

  ASSERT_EQ(socket.ReceiveMany(buffers, kSlot, receptions), 1u);
  EXPECT_EQ(receptions[0].status, Reception::Status::kQueueEmpty);
}

}  // namespace
}  // namespace capture_test
