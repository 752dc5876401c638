// A capture session that watches a port another socket holds, through real packet sockets
// (root or CAP_NET_RAW): what it delivers, when the kernel took it, and the packet socket's drops.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_session.h"
#include "capture/packet_socket.h"
#include "capture/udp_socket.h"
#include "log/line_sink.h"
#include "tests/capture/delivery_log.h"
#include "tests/capture/loopback_sender.h"

namespace capture_test {
namespace {

using capture::CaptureSession;
using namespace std::chrono_literals;

// Counts from the Unix epoch on the system clock, so the result can be compared directly with a
// datagram's receive_time_ns.
std::int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One line per datagram: its text, its sender and the time it carries; holds the listener while
// the gate is closed.
class StampedEcho final : public capture::DatagramReport {
 public:
  // Waits before it pushes or records anything, so a closed gate keeps the listener inside its
  // first datagram while later ones pile up in the kernel's buffer.
  void Report(const capture::ReceivedDatagram& datagram, LineSink& sink) override {
    gate.Wait();
    sink.Push(std::string(datagram.bytes.begin(), datagram.bytes.end()) + " " +
              netflow::AddressText(datagram.sender.address));
    const std::lock_guard lock(mutex);
    times.push_back(datagram.receive_time_ns);
  }

  Gate gate{true};
  std::mutex mutex;
  std::vector<std::int64_t> times;
};

// Push and Taken share one mutex because lines may arrive while the test reads; Taken returns a
// copy and leaves the lines in place.
class Lines final : public LineSink {
 public:
  void Push(std::string line) override {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Taken() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class CaptureSessionWatch : public testing::Test {
 protected:
  void SetUp() override {
    if (!capture::CanWatch()) {
      GTEST_SKIP() << "needs CAP_NET_RAW";
    }
  }

  void Watch(int receive_buffer_bytes = CaptureSession::Options{}.receive_buffer_bytes) {
    auto owned = std::make_unique<StampedEcho>();
    // Kept before the move, which leaves owned null. The pointer is good only while the session
    // keeps the report alive.
    report = owned.get();
    session = std::make_unique<CaptureSession>(
        CaptureSession::Options{.address = "127.0.0.1",
                                .port = holder.Port(),
                                .receive_buffer_bytes = receive_buffer_bytes,
                                .watch = true},
        std::move(owned), sink);
  }
  void Stop() {
    // BeginStop only asks, so the end is polled for. A failed ASSERT here leaves this helper, not
    // the test that called it.
    session->BeginStop();
    ASSERT_TRUE(WaitUntil([this] { return session->Ended(); })) << "the watcher did not end";
  }

  // Holds the port, as a collector would; never reads.
  capture::UdpSocket holder = capture::UdpSocket::Bind("127.0.0.1", 0, 4 * 1024 * 1024);
  Lines sink;
  StampedEcho* report = nullptr;
  // Declared last and so destroyed first, while the sink it pushes to still exists.
  std::unique_ptr<CaptureSession> session;
};

TEST_F(CaptureSessionWatch, DeliversWhatReachesTheHeldPortWithTheKernelsReceiveTime) {
  Watch();
  EXPECT_TRUE(session->Watching());
  const LoopbackSender sender;
  const std::int64_t before = WallClockNs();
  for (const char* text : {"one", "two", "three"}) {
    sender.Send(holder.Port(), text);
  }
  // Nothing but the port sets this datagram apart, so a filter that let it through would add a
  // line and spoil the exact counts below.
  sender.Send(static_cast<std::uint16_t>(holder.Port() + 1), "another port");
  ASSERT_TRUE(WaitUntil([&] { return session->Counts().lines == 3; }));
  const std::int64_t after = WallClockNs();
  Stop();
  capture::ReceiveCounts counts = session->Counts();
  // The buffer size depends on what the kernel grants; clearing it lets the whole struct be
  // compared, so drops and errors must be at their defaults too.
  counts.receive_buffer_bytes = 0;
  // The bytes are payload only: 3 + 3 + 5 = 11.
  EXPECT_EQ(counts, (capture::ReceiveCounts{.datagrams = 3, .bytes = 11, .lines = 3}));
  EXPECT_EQ(sink.Taken(),
            (std::vector<std::string>{"one 127.0.0.1", "two 127.0.0.1", "three 127.0.0.1"}));
  for (const std::int64_t time : report->times) {
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
  }
  EXPECT_EQ(session->EndedOnItsOwn(), std::nullopt);
}

TEST_F(CaptureSessionWatch, ThePacketSocketsDropsAreWhatWasSentButNotDelivered) {
  Watch(4096);  // the kernel's least: a few packets
  // Closed before the first send, so the listener stops at the first datagram it reports and
  // cannot drain the small buffer during the flood.
  report->gate.Close();
  const LoopbackSender sender;
  constexpr std::uint64_t kSent = 2000;
  for (std::uint64_t i = 0; i < kSent; ++i) {
    sender.Send(holder.Port(), "flood");
  }
  report->gate.Open();
  std::uint64_t delivered = 0;
  // Runs until the count stands still for 200 ms: 40 then 55 means another round, 55 then 55 ends
  // it. Stopping earlier would leave packets in the buffer that are neither delivered nor dropped.
  do {
    delivered = session->Counts().datagrams;
    std::this_thread::sleep_for(200ms);
  } while (session->Counts().datagrams != delivered);
  Stop();
  const capture::ReceiveCounts counts = session->Counts();
  EXPECT_GT(counts.kernel_drops, 0U) << "the buffer never overflowed";
  // For example, 150 delivered must go with 1850 dropped.
  EXPECT_EQ(counts.datagrams + counts.kernel_drops, kSent);
}

}  // namespace
}  // namespace capture_test
