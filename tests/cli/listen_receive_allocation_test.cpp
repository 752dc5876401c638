#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "cli/forward/datagram_relay.h"
#include "cli/listen/live_receiver.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/udp_ports.h"
#include "tests/support/wait_until.h"

namespace cli {
namespace {

// The thread that receives for listen must never wait for the allocator: an allocation may take
// a lock another thread holds, and the kernel drops what arrives meanwhile. Once warmed up, it
// receives, counts and copies each datagram into the relay's ring without one, also while the
// ring wraps, while it waits for room and when the exporter's port changes.
TEST(ListenReceiveAllocationTest, TheReceivingThreadAllocatesNothingOnceWarm) {
  std::atomic<std::uint64_t> handled = 0;
  // A small ring, so that it wraps often and the receiving thread waits for room at times.
  DatagramRelay relay({.handle = [&](const capture::ReceivedDatagram&) { handled.fetch_add(1); }},
                      64 * 1024);
  std::atomic<std::uint64_t> received = 0;
  std::atomic<std::uint64_t> allocations = 0;  // the receiving thread's, after its last datagram
  capture::DatagramReceiver source(
      LiveReceiverOptions("127.0.0.1", 0, std::nullopt, {}),
      [&](capture::DatagramReceiver&, const capture::ReceivedDatagram& datagram) {
        relay.Push(datagram);
        allocations.store(AllocationsOnThisThread());
        received.fetch_add(1);
      });
  const std::vector<std::uint8_t> datagram(1'464, 0x5a);  // as large as 30 NetFlow v5 records
  const test_support::LoopbackSender exporter;
  std::uint64_t sent = 0;
  // Bursts with pauses between them, so that the socket both runs empty and fills up.
  const auto send_bursts = [&](int bursts) {
    for (int burst = 0; burst < bursts; ++burst) {
      for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(exporter.Send(source.BoundPort(), datagram));
      }
      // Another exporter's port now and then.
      ASSERT_TRUE(test_support::SendToLoopback(source.BoundPort(), datagram));
      sent += 101;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ASSERT_TRUE(test_support::WaitUntil(
        [&] { return received.load() + DroppedDatagrams(source.Counts()) == sent; },
        std::chrono::seconds(20)));
  };

  send_bursts(5);
  const std::uint64_t warm = allocations.load();
  send_bursts(100);

  source.Stop();
  EXPECT_EQ(allocations.load(), warm) << "allocations on the receiving thread";
  EXPECT_EQ(received.load(), sent) << "none dropped, or the thread did not see them all";
  relay.Finish();
  EXPECT_EQ(handled.load(), received.load());
}

}  // namespace
}  // namespace cli
