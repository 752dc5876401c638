// A receiver bound on 127.0.0.1: the datagram value it hands on, its receive counts, its stop and
// the ways it ends on its own.

#include "capture/datagram_receiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/udp/udp_socket.h"
#include "tests/capture/delivery_log.h"
#include "tests/capture/loopback_sender.h"
#include "tests/support/broken_socket.h"
#include "tests/support/descriptor_limit.h"

namespace capture_test {
namespace {

using capture::DatagramReceiver;

// A receiver on 127.0.0.1 that records what it hands on, then runs also_do.
struct Receiver {
  using AlsoDo = std::function<void(DatagramReceiver&, const Delivery&)>;

  // Overrides the address in any options passed, so a test sets only what it cares about. The
  // recorder logs a datagram before also_do runs, so a delivery that also_do holds up is already
  // in the log.
  explicit Receiver(DatagramReceiver::Options options = {}, AlsoDo also_do = {}) {
    options.address = "127.0.0.1";
    receiver = std::make_unique<DatagramReceiver>(options, log.ReceiverRecorder(std::move(also_do)),
                                                  [this] { ended_callbacks.fetch_add(1); });
  }
  std::uint16_t Port() const { return receiver->BoundPort(); }
  void Stop() {
    // Stop has to return only after the listener has ended, so Ended is checked at once, without
    // polling.
    receiver->Stop();
    ASSERT_TRUE(receiver->Ended()) << "Stop returned before the listener ended";
  }

  DeliveryLog log;
  // Atomic because the listener side raises it while the test thread may read it.
  std::atomic<int> ended_callbacks = 0;
  // Declared last and so destroyed first: its callbacks write to the log and the counter above,
  // which must still exist while the listener winds down.
  std::unique_ptr<DatagramReceiver> receiver;
};

// Holds the listener in the callback while the gate is closed.
Receiver::AlsoDo WaitAt(Gate& gate) {
  // Holds the gate by reference, so a test declares its gate before the Receiver; the gate then
  // outlives the listener that waits on it.
  return [&gate](DatagramReceiver&, const Delivery&) { gate.Wait(); };
}

TEST(DatagramReceiver, HandsOnEachDatagramWithItsSenderAndReceiveTimeAndCountsIt) {
  Receiver r;
  const LoopbackSender first;
  const LoopbackSender second;
  // This reading and the one after the wait bracket the three arrivals; every receive time must
  // fall between them.
  const std::int64_t before = WallClockNs();
  first.Send(r.Port(), "one");
  second.Send(r.Port(), "two");
  first.Send(r.Port(), "three");
  ASSERT_TRUE(r.log.WaitForCount(3, "the three datagrams"));
  const std::int64_t after = WallClockNs();
  r.Stop();

  const std::vector<Delivery> deliveries = r.log.Deliveries();
  EXPECT_EQ(r.log.Texts(), (std::vector<std::string>{"one", "two", "three"}));
  // Both senders share one address, so only the port tells them apart. The order first, second,
  // first would expose a sender carried over from the datagram before.
  const std::uint16_t sender_ports[] = {first.Port(), second.Port(), first.Port()};
  for (std::size_t i = 0; i < deliveries.size(); ++i) {
    SCOPED_TRACE(deliveries[i].Text());
    EXPECT_EQ(deliveries[i].peer_ip, "127.0.0.1");
    EXPECT_EQ(deliveries[i].peer_port, sender_ports[i]);
    EXPECT_GE(deliveries[i].receive_time_ns, before);
    EXPECT_LE(deliveries[i].receive_time_ns, after);
    // The callback must not run on the test's own thread, or a callback that waits at a gate would
    // block the test that is to open it.
    EXPECT_NE(deliveries[i].thread, std::this_thread::get_id());
  }
  capture::ReceiveCounts counts = r.receiver->Counts();
  EXPECT_GT(counts.receive_buffer_bytes, 0u);
  counts.receive_buffer_bytes = 0;  // what the kernel grants: see receive_buffer_test
  // The bytes are payload only, 3 + 3 + 5 = 11, and the counters not named here must be at their
  // defaults.
  EXPECT_EQ(counts, (capture::ReceiveCounts{.datagrams = 3, .bytes = 11}));
  EXPECT_EQ(r.receiver->EndedOnItsOwn(), std::nullopt) << "a requested stop is no failure";
  EXPECT_EQ(r.ended_callbacks, 1);
}

TEST(DatagramReceiver, TheReceiveTimeIsTheKernelsArrivalNotTheMomentItIsRead) {
  Gate gate;
  // The gate starts closed, so the first datagram holds the listener. StampedOnArrival opens it on
  // each of its paths, so the receiver can still end when r is destroyed.
  Receiver r({}, WaitAt(gate));
  const LoopbackSender sender;
  EXPECT_TRUE(
      StampedOnArrival(r.log, gate, [&](std::string_view text) { sender.Send(r.Port(), text); }));
}

TEST(DatagramReceiver, StopWaitsForTheListenerAndFreesThePort) {
  Receiver r;
  const LoopbackSender sender;
  sender.Send(r.Port(), "before");
  ASSERT_TRUE(r.log.WaitForCount(1, "the datagram before the stop"));
  const std::uint16_t port = r.Port();
  r.Stop();
  // Read straight after Stop with no wait, which shows that Stop returns only once the ended
  // callback has run.
  EXPECT_EQ(r.ended_callbacks, 1) << "the listener's last action had not run";
  EXPECT_EQ(r.receiver->BoundPort(), port) << "kept after the stop";
  // The socket bound here is a temporary that closes again at the end of the statement.
  EXPECT_NO_THROW(capture::UdpSocket::Bind("127.0.0.1", port, 4096)) << "the port is still held";
  r.receiver->Stop();  // twice is harmless
  EXPECT_EQ(r.log.Count(), 1U);
}

// The window's full log stops the capture from inside the callback: nothing is handed on after.
TEST(DatagramReceiver, TheCallbackMayStopItsOwnReceiver) {
  // Closed until all four datagrams are sent, so both "after" datagrams already wait in the socket
  // when the callback asks for the stop.
  Gate gate;
  Receiver r({}, [&gate](DatagramReceiver& receiver, const Delivery& delivery) {
    gate.Wait();
    if (delivery.Text() == "stop here") {
      // BeginStop rather than Stop: Stop waits for the listener to end, and this callback runs on
      // the listener itself.
      receiver.BeginStop();
    }
  });
  const LoopbackSender sender;
  for (const char* text : {"first", "stop here", "after", "after"}) {
    sender.Send(r.Port(), text);
  }
  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return r.receiver->Ended(); })) << "the listener went on";
  // "stop here" is in the log because the recorder stores a delivery before it runs this test's
  // action.
  EXPECT_EQ(r.log.Texts(), (std::vector<std::string>{"first", "stop here"}));
  EXPECT_EQ(r.receiver->EndedOnItsOwn(), std::nullopt) << "it was asked to stop";
  EXPECT_EQ(r.ended_callbacks, 1);
}

// Destroyed while datagrams arrive, with no stop first: its threads end before anything they
// read goes.
TEST(DatagramReceiver, DestroyedWhileReceivingWithoutAStop) {
  Receiver r;
  const LoopbackSender sender;
  for (int i = 0; i < 20; ++i) {
    sender.Send(r.Port(), "datagram");
  }
  // One delivery proves the listener is running; the second batch then gives it work at the moment
  // of destruction.
  ASSERT_TRUE(r.log.WaitForCount(1, "a datagram"));
  for (int i = 0; i < 20; ++i) {
    sender.Send(r.Port(), "datagram");
  }
  // Only the receiver goes here. The log and the counter stay alive in r, so a callback still
  // under way can finish.
  r.receiver.reset();
}

TEST(DatagramReceiver, ADatagramOverTheBufferSizeCountsAsTooLong) {
  Receiver r;
  const LoopbackSender sender;
  // Sent first on purpose: datagrams from one sender over loopback are read in order, so once the
  // second one is logged this one has been counted.
  sender.Send(r.Port(), std::string(capture::UdpServer::kBufferSize + 1, 'x'));
  sender.Send(r.Port(), std::string(capture::UdpServer::kBufferSize, 'y'));
  ASSERT_TRUE(r.log.WaitForCount(1, "the datagram of the buffer's size"));
  r.Stop();
  const capture::ReceiveCounts counts = r.receiver->Counts();
  EXPECT_EQ(counts.too_long, 1U);
  EXPECT_EQ(counts.datagrams, 1U);
  // Only the accepted datagram adds to the bytes; the one that was a byte too long adds nothing,
  // not even the part that fitted.
  EXPECT_EQ(counts.bytes, capture::UdpServer::kBufferSize);
  EXPECT_EQ(counts.receive_errors, 0U);
}

TEST(DatagramReceiver, KernelDropsOfAnOverflowingBufferAreWhatWasSentButNotDelivered) {
  Gate gate;
  // The gate is closed from the start, so the listener stays in its first callback and the small
  // buffer has to overflow during the flood.
  Receiver r({.receive_buffer_bytes = 4096}, WaitAt(gate));  // the kernel's least: a few datagrams
  const LoopbackSender sender;
  constexpr std::uint64_t kSent = 2000;
  for (std::uint64_t i = 0; i < kSent; ++i) {
    sender.Send(r.Port(), "flood");
  }
  gate.Open();
  // Settled once each datagram sent is delivered or counted as dropped: a stop earlier would
  // leave the rest unread, neither.
  const auto accounted = [&] {
    const capture::ReceiveCounts counts = r.receiver->Counts();
    return counts.datagrams + counts.kernel_drops;
  };
  // Polls, since the listener drains the buffer on its own thread. Until the sum reaches 2000,
  // some datagrams are still waiting to be read.
  ASSERT_TRUE(WaitUntil([&] { return accounted() >= kSent; }))
      << "of " << kSent << " datagrams sent, " << accounted() << " were delivered or dropped";
  r.Stop();

  const capture::ReceiveCounts counts = r.receiver->Counts();
  // Puts the number delivered in the test report, as it varies with the kernel's buffer and the
  // timing.
  RecordProperty("delivered", static_cast<int>(counts.datagrams));
  EXPECT_GT(counts.kernel_drops, 0U) << "the buffer never overflowed";
  // If 30 were delivered, exactly 1970 must have been dropped.
  EXPECT_EQ(counts.kernel_drops, kSent - counts.datagrams);
  // Each datagram counted as received was also handed to the callback, none twice.
  EXPECT_EQ(r.log.Count(), counts.datagrams);
}

TEST(DatagramReceiver, ABrokenSocketEndsTheCaptureOnItsOwnAndSaysWhy) {
  Receiver r;
  const LoopbackSender sender;
  sender.Send(r.Port(), "before");
  ASSERT_TRUE(r.log.WaitForCount(1, "the datagram before the break"));
  // The break comes only after a delivery, so the failure hits a receiver that worked, not one
  // still starting.
  ASSERT_TRUE(test_support::BreakUdpSocket(r.Port()));
  sender.Send(r.Port(), "wake");  // wakes the wait that still holds the socket
  // No stop has been requested here, so the listener can end only because of the failed receive.
  ASSERT_TRUE(WaitUntil([&] { return r.receiver->Ended(); })) << "the listener went on";
  EXPECT_EQ(r.receiver->EndedOnItsOwn(),
            "The capture stopped: receiving failed (Socket operation on non-socket).");
  EXPECT_EQ(r.ended_callbacks, 1);
  // Exactly one error: the first failure ends the loop instead of being retried.
  EXPECT_EQ(r.receiver->Counts().receive_errors, 1U);
  EXPECT_EQ(r.log.Texts(), std::vector<std::string>{"before"});
}

TEST(DatagramReceiver, AFailedWaitEndsTheCaptureOnItsOwnAndSaysWhy) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers read /proc on the listener thread, which the descriptor limit "
                  "refuses";
#endif
  Receiver r;
  const LoopbackSender sender;
  sender.Send(r.Port(), "before");
  ASSERT_TRUE(r.log.WaitForCount(1, "the datagram before the limit"));
  {
    // poll refuses with EINVAL, "Invalid argument", when it is given more descriptors than the
    // process limit allows; two against a limit of 1 is enough.
    const DescriptorLimit limit(1);  // the listener watches two descriptors
    sender.Send(r.Port(), "wake");   // its next wait fails, if this one did not
    ASSERT_TRUE(WaitUntil([&] { return r.receiver->Ended(); })) << "the listener kept waiting";
  }
  EXPECT_EQ(r.receiver->EndedOnItsOwn(),
            "The capture stopped: the wait for datagrams failed (Invalid argument).");
  EXPECT_EQ(r.ended_callbacks, 1);
  // Only the first text is checked, because "wake" may or may not be logged: a wait already under
  // way when the limit fell can still return it before the next wait fails.
  EXPECT_EQ(r.log.Texts().at(0), "before");
}

}  // namespace
}  // namespace capture_test
