// A receiver that watches a port another socket holds, through real packet sockets (root or
// CAP_NET_RAW): what it hands on, with its real sender and the kernel's receive time, and the
// packet socket's drops.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/datagram_receiver.h"
#include "capture/udp/udp_socket.h"
#include "capture/watch/packet_socket.h"
#include "tests/capture/delivery_log.h"
#include "tests/capture/loopback_sender.h"

namespace capture_test {
namespace {

using capture::DatagramReceiver;

// The order of the members matters. The receiver is declared last and so destroyed first, while
// the log and the gate its callback uses still exist, and the holder is bound first, so its port
// is known when Watch runs.
class DatagramReceiverWatch : public testing::Test {
 protected:
  void SetUp() override {
    if (!capture::CanWatch()) {
      // A skip in SetUp also keeps the test body from running, so the tests need no check of their
      // own.
      GTEST_SKIP() << "needs CAP_NET_RAW";
    }
  }

  // Builds the receiver only when a test asks, so the test can choose the buffer size and close
  // the gate beforehand. The recorder logs each datagram and then waits at the gate.
  void Watch(int receive_buffer_bytes = DatagramReceiver::Options{}.receive_buffer_bytes) {
    receiver = std::make_unique<DatagramReceiver>(
        DatagramReceiver::Options{.address = "127.0.0.1",
                                  .port = holder.Port(),
                                  .receive_buffer_bytes = receive_buffer_bytes,
                                  .watch = true},
        log.ReceiverRecorder([this](DatagramReceiver&, const Delivery&) { gate.Wait(); }));
  }

  // Holds the port, as a collector would; never reads.
  capture::UdpSocket holder = capture::UdpSocket::Bind("127.0.0.1", 0, 4 * 1024 * 1024);
  // Open by default, so the callback passes straight through; a test that wants to hold the
  // listener closes it before calling Watch.
  Gate gate{true};
  DeliveryLog log;
  std::unique_ptr<DatagramReceiver> receiver;
};

TEST_F(DatagramReceiverWatch, HandsOnWhatReachesTheHeldPortWithItsSenderAndTheKernelsTime) {
  Watch();
  EXPECT_TRUE(receiver->Watching());
  // Nothing is bound by the watcher itself; it reports the port it watches.
  EXPECT_EQ(receiver->BoundPort(), holder.Port());
  const LoopbackSender first;
  const LoopbackSender second;
  const std::int64_t before = WallClockNs();
  first.Send(holder.Port(), "one");
  second.Send(holder.Port(), "two");
  first.Send(holder.Port(), "three");
  // Sent to a neighbouring port from a sender already in use, so only the destination port can
  // keep it out of the counts and texts below.
  first.Send(static_cast<std::uint16_t>(holder.Port() + 1), "another port");
  ASSERT_TRUE(log.WaitForCount(3, "the datagrams to the held port"));
  const std::int64_t after = WallClockNs();
  receiver->Stop();
  ASSERT_TRUE(receiver->Ended());
  capture::ReceiveCounts counts = receiver->Counts();
  // Cleared because the kernel decides its size; all the other counters are then compared in one
  // go.
  counts.receive_buffer_bytes = 0;
  EXPECT_EQ(counts, (capture::ReceiveCounts{.datagrams = 3, .bytes = 11}));
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"one", "two", "three"}));
  const std::vector<Delivery> deliveries = log.Deliveries();
  // The sender's port must come from each packet, not from the socket that holds the watched port.
  const std::uint16_t sender_ports[] = {first.Port(), second.Port(), first.Port()};
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    SCOPED_TRACE(deliveries[i].Text());
    EXPECT_EQ(deliveries[i].peer_ip, "127.0.0.1");
    EXPECT_EQ(deliveries[i].peer_port, sender_ports[i]);
    EXPECT_GE(deliveries[i].receive_time_ns, before);
    EXPECT_LE(deliveries[i].receive_time_ns, after);
  }
  EXPECT_EQ(receiver->EndedOnItsOwn(), std::nullopt);
}

TEST_F(DatagramReceiverWatch, TheReceiveTimeIsTheKernelsArrivalNotTheMomentItIsRead) {
  // Closed before the receiver exists, so that no datagram can slip past; StampedOnArrival opens
  // it again.
  gate.Close();
  Watch();
  const LoopbackSender sender;
  EXPECT_TRUE(StampedOnArrival(log, gate,
                               [&](std::string_view text) { sender.Send(holder.Port(), text); }));
}

TEST_F(DatagramReceiverWatch, ThePacketSocketsDropsAreWhatWasSentButNotDelivered) {
  // With the gate closed first, the listener stops at the first packet and the rest of the flood
  // must fit in the small buffer or be dropped.
  gate.Close();
  Watch(4096);  // the kernel's least: a few packets
  const LoopbackSender sender;
  constexpr std::uint64_t kSent = 2000;
  for (std::uint64_t i = 0; i < kSent; ++i) {
    sender.Send(holder.Port(), "flood");
  }
  gate.Open();
  // Settled once each datagram sent is delivered or counted as dropped: a stop earlier would
  // leave the rest unread, neither.
  const auto accounted = [&] {
    // One snapshot gives both numbers, so the sum is not put together from two separate calls.
    const capture::ReceiveCounts counts = receiver->Counts();
    return counts.datagrams + counts.kernel_drops;
  };
  ASSERT_TRUE(WaitUntil([&] { return accounted() >= kSent; }))
      << "of " << kSent << " datagrams sent, " << accounted() << " were delivered or dropped";
  receiver->Stop();
  const capture::ReceiveCounts counts = receiver->Counts();
  // Without this check the sum below would also hold for 2000 delivered and 0 dropped, and the
  // test would prove nothing about drops.
  EXPECT_GT(counts.kernel_drops, 0U) << "the buffer never overflowed";
  // Holds only if each packet is counted once: one seen twice would push the sum above 2000.
  EXPECT_EQ(counts.datagrams + counts.kernel_drops, kSent);
}

}  // namespace
}  // namespace capture_test
