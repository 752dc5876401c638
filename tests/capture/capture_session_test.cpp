// A capture session on 127.0.0.1: its receive counts, and the two ways it ends on its own.

#include "capture/capture_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/udp_server.h"
#include "log/line_sink.h"
#include "tests/capture/delivery_log.h"
#include "tests/capture/loopback_sender.h"
#include "tests/support/broken_socket.h"
#include "tests/support/descriptor_limit.h"

namespace capture_test {
namespace {

using capture::CaptureSession;
using namespace std::chrono_literals;

// Keeps the lines it is given, for the test thread to read.
class CollectingSink final : public LineSink {
 public:
  void Push(std::string line) override {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// One line per datagram, its bytes as text; holds the listener while the gate is closed.
class GatedEcho final : public capture::DatagramReport {
 public:
  void Report(const capture::ReceivedDatagram& datagram, LineSink& sink) override {
    gate.Wait();
    sink.Push(std::string(datagram.bytes.begin(), datagram.bytes.end()));
  }

  Gate gate{true};
};

// One line per datagram, then a failure, as a report that breaks part-way.
class EchoThenThrow final : public capture::DatagramReport {
 public:
  void Report(const capture::ReceivedDatagram& datagram, LineSink& sink) override {
    sink.Push(std::string(datagram.bytes.begin(), datagram.bytes.end()));
    throw std::runtime_error("the report broke");
  }
};

struct Session {
  explicit Session(CaptureSession::Options options = {},
                   std::unique_ptr<capture::DatagramReport> other_report = nullptr) {
    options.address = "127.0.0.1";
    auto owned = std::make_unique<GatedEcho>();
    report = owned.get();
    session = std::make_unique<CaptureSession>(
        options, other_report ? std::move(other_report) : std::move(owned), sink,
        [this] { ended_callbacks.fetch_add(1); });
  }
  void Stop() {
    session->BeginStop();
    ASSERT_TRUE(WaitUntil([this] { return session->Ended(); })) << "the listener did not end";
  }

  CollectingSink sink;
  GatedEcho* report = nullptr;
  std::atomic<int> ended_callbacks = 0;
  std::unique_ptr<CaptureSession> session;
};

TEST(CaptureSession, CountsWhatItDeliversAndTheLinesMade) {
  Session s;
  const LoopbackSender sender;
  for (const char* text : {"one", "two", "three"}) {
    sender.Send(s.session->BoundPort(), text);
  }
  ASSERT_TRUE(WaitUntil([&] { return s.session->Counts().lines == 3; }));
  s.Stop();
  capture::ReceiveCounts counts = s.session->Counts();
  EXPECT_GT(counts.receive_buffer_bytes, 0u);
  counts.receive_buffer_bytes = 0;  // what the kernel grants: see receive_buffer_test
  EXPECT_EQ(counts, (capture::ReceiveCounts{.datagrams = 3, .bytes = 11, .lines = 3}));
  EXPECT_EQ(s.sink.Lines(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(s.session->EndedOnItsOwn(), std::nullopt) << "a requested stop is no failure";
  EXPECT_EQ(s.ended_callbacks, 1);
}

// Destroyed while datagrams arrive, with no stop first: its threads end before anything they
// read goes.
TEST(CaptureSession, DestroyedWhileReceivingWithoutAStop) {
  Session s;
  const LoopbackSender sender;
  for (int i = 0; i < 20; ++i) {
    sender.Send(s.session->BoundPort(), "datagram");
  }
  ASSERT_TRUE(WaitUntil([&] { return s.session->Counts().lines > 0; }));
  for (int i = 0; i < 20; ++i) {
    sender.Send(s.session->BoundPort(), "datagram");
  }
  s.session.reset();
}

TEST(CaptureSession, ADatagramOverTheBufferSizeCountsAsTooLong) {
  Session s;
  const LoopbackSender sender;
  sender.Send(s.session->BoundPort(), std::string(capture::UdpServer::kBufferSize + 1, 'x'));
  sender.Send(s.session->BoundPort(), std::string(capture::UdpServer::kBufferSize, 'y'));
  ASSERT_TRUE(WaitUntil([&] { return s.session->Counts().datagrams == 1; }));
  s.Stop();
  const capture::ReceiveCounts counts = s.session->Counts();
  EXPECT_EQ(counts.too_long, 1U);
  EXPECT_EQ(counts.bytes, capture::UdpServer::kBufferSize);
  EXPECT_EQ(counts.receive_errors, 0U);
}

TEST(CaptureSession, KernelDropsOfAnOverflowingBufferAreWhatWasSentButNotDelivered) {
  Session s({.receive_buffer_bytes = 4096});  // the kernel's least, a few datagrams
  s.report->gate.Close();
  const LoopbackSender sender;
  constexpr std::uint64_t kSent = 2000;
  for (std::uint64_t i = 0; i < kSent; ++i) {
    sender.Send(s.session->BoundPort(), "flood");
  }
  s.report->gate.Open();
  // Delivery settles once the queue is empty; the end reads the kernel's final count.
  std::uint64_t delivered = 0;
  do {
    delivered = s.session->Counts().datagrams;
    std::this_thread::sleep_for(200ms);
  } while (s.session->Counts().datagrams != delivered);
  s.Stop();

  const capture::ReceiveCounts counts = s.session->Counts();
  RecordProperty("delivered", static_cast<int>(counts.datagrams));
  EXPECT_GT(counts.kernel_drops, 0U) << "the buffer never overflowed";
  EXPECT_EQ(counts.kernel_drops, kSent - counts.datagrams);
}

TEST(CaptureSession, ABrokenSocketEndsTheCaptureOnItsOwnAndSaysWhy) {
  Session s;
  const LoopbackSender sender;
  sender.Send(s.session->BoundPort(), "before");
  ASSERT_TRUE(WaitUntil([&] { return s.session->Counts().lines == 1; }));
  ASSERT_TRUE(test_support::BreakUdpSocket(s.session->BoundPort()));
  sender.Send(s.session->BoundPort(), "wake");  // wakes the wait that still holds the socket
  ASSERT_TRUE(WaitUntil([&] { return s.session->Ended(); })) << "the listener went on";
  EXPECT_EQ(s.session->EndedOnItsOwn(),
            "The capture stopped: receiving failed (Socket operation on non-socket).");
  EXPECT_EQ(s.ended_callbacks, 1);
  EXPECT_EQ(s.session->Counts().receive_errors, 1U);
  EXPECT_EQ(s.sink.Lines(), std::vector<std::string>{"before"});
}

TEST(CaptureSession, AFailedWaitEndsTheCaptureOnItsOwnAndSaysWhy) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers read /proc on the listener thread, which the descriptor limit "
                  "refuses";
#endif
  Session s;
  const LoopbackSender sender;
  sender.Send(s.session->BoundPort(), "before");
  ASSERT_TRUE(WaitUntil([&] { return s.session->Counts().lines == 1; }));
  {
    const DescriptorLimit limit(1);               // the listener watches two descriptors
    sender.Send(s.session->BoundPort(), "wake");  // its next wait fails, if this one did not
    ASSERT_TRUE(WaitUntil([&] { return s.session->Ended(); })) << "the listener kept waiting";
  }
  EXPECT_EQ(s.session->EndedOnItsOwn(),
            "The capture stopped: the wait for datagrams failed (Invalid argument).");
  EXPECT_EQ(s.ended_callbacks, 1);
  EXPECT_EQ(s.sink.Lines().at(0), "before");
}

TEST(CaptureSession, ALogAboutToPassItsLimitEndsTheCaptureKeepingEveryEarlierLine) {
  constexpr std::size_t kLineCost = 5 + CaptureSession::kLineOverheadBytes;
  Session s({.log_limit_bytes = 3 * kLineCost + kLineCost / 2});
  const LoopbackSender sender;
  for (const char* text : {"line1", "line2", "line3", "line4", "line5"}) {
    sender.Send(s.session->BoundPort(), text);
  }
  ASSERT_TRUE(WaitUntil([&] { return s.session->Ended(); })) << "the capture went on";
  EXPECT_EQ(s.sink.Lines(), (std::vector<std::string>{"line1", "line2", "line3"}));
  EXPECT_EQ(s.session->Counts().lines, 3U);
  EXPECT_EQ(s.session->EndedOnItsOwn(),
            "The log is full (3 lines, 0 MiB). The capture was stopped; save the log and start "
            "again.");
  const auto marked = [](std::uint64_t number) { return "<" + std::to_string(number) + ">"; };
  EXPECT_EQ(s.session->EndedOnItsOwn(marked),
            "The log is full (<3> lines, <0> MiB). The capture was stopped; save the log and start "
            "again.");
}

TEST(CaptureSession, AReportThatFailsOnceTheLogIsFullStillEndsTheCapture) {
  constexpr std::size_t kLineCost = 5 + CaptureSession::kLineOverheadBytes;
  Session s({.log_limit_bytes = kLineCost + kLineCost / 2}, std::make_unique<EchoThenThrow>());
  const LoopbackSender sender;
  for (const char* text : {"line1", "line2", "line3"}) {
    sender.Send(s.session->BoundPort(), text);
  }
  ASSERT_TRUE(WaitUntil([&] { return s.session->Ended(); })) << "the capture went on";
  EXPECT_EQ(s.sink.Lines(), std::vector<std::string>{"line1"});
  EXPECT_EQ(s.session->EndedOnItsOwn(),
            "The log is full (1 lines, 0 MiB). The capture was stopped; save the log and start "
            "again.");
}

}  // namespace
}  // namespace capture_test
