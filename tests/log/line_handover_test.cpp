#include "log/line_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"

namespace {

using test_support::WaitUntil;

// Generous: only a hang should ever reach it.
constexpr std::chrono::seconds kWaitLimit{5};

std::string LineNumber(std::size_t n) {
  return "line " + std::to_string(n);
}

void ExpectNumberedLines(const std::vector<std::string>& lines, std::size_t count) {
  ASSERT_EQ(lines.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(lines[i], LineNumber(i)) << "out of order at " << i;
  }
}

// A consumer on a thread of its own, waiting in WaitForLinesOr(done) on a handover it shares. A
// wait that never returns fails the test and is left behind, detached with all it uses, so that
// the test ends instead of hanging.
class WaitingConsumer {
 public:
  WaitingConsumer(std::shared_ptr<LineHandover> handover, std::function<bool()> done) {
    std::packaged_task<void()> wait(
        [handover = std::move(handover), done = std::move(done), id = id_] {
          *id = test_support::ThisThreadId();
          handover->WaitForLinesOr(done);
        });
    returned_ = wait.get_future();
    thread_ = std::thread(std::move(wait));
  }
  ~WaitingConsumer() {
    if (thread_.joinable()) {
      ReturnsInTime();
    }
  }
  WaitingConsumer(const WaitingConsumer&) = delete;
  WaitingConsumer& operator=(const WaitingConsumer&) = delete;

  // Whether it sleeps in its wait now.
  bool Sleeping() const { return *id_ != 0 && test_support::WaitsOnFutex(*id_); }

  // True, the thread joined, once the wait has returned; false if it has not within kWaitLimit.
  bool ReturnsInTime() {
    if (returned_.wait_for(kWaitLimit) != std::future_status::ready) {
      thread_.detach();
      return false;
    }
    thread_.join();
    return true;
  }

 private:
  std::shared_ptr<std::atomic<pid_t>> id_ = std::make_shared<std::atomic<pid_t>>(0);
  std::future<void> returned_;
  std::thread thread_;
};

// Stands in for the capture's listener: reports "datagrams" of several lines each until asked to
// stop, checking the request only between datagrams, and calls Notify() as its last action.
class FakeListener {
 public:
  FakeListener(LineHandover& handover, std::size_t lines_per_datagram)
      : handover_(handover), thread_([this, &handover, lines_per_datagram] {
          while (!stop_requested_) {
            for (std::size_t i = 0; i < lines_per_datagram; ++i) {
              handover.Push(LineNumber(pushed_));
              ++pushed_;
            }
          }
          ended_ = true;
          handover.Notify();
        }) {}
  ~FakeListener() {
    // Also after a failed assertion: never leave the thread blocked on a full queue.
    BeginDeactivate();
    while (!ended_) {
      handover_.TakeAll();
    }
    thread_.join();
  }

  void BeginDeactivate() { stop_requested_ = true; }
  bool ListenerEnded() const { return ended_; }
  std::size_t Pushed() const { return pushed_; }

 private:
  LineHandover& handover_;
  std::atomic<bool> stop_requested_ = false;
  std::atomic<bool> ended_ = false;
  std::atomic<std::size_t> pushed_ = 0;
  std::thread thread_;
};

TEST(LineHandoverTest, LinesFromAProducerThreadArriveInOrder) {
  LineHandover handover(16);
  constexpr std::size_t kLines = 20000;
  std::atomic<bool> producer_done = false;
  std::thread producer([&] {
    for (std::size_t i = 0; i < kLines; ++i) {
      handover.Push(LineNumber(i));
    }
    producer_done = true;
    handover.Notify();
  });
  std::vector<std::string> received;
  while (!producer_done || handover.HasPending()) {
    handover.WaitForLinesOr([&] { return producer_done.load(); });
    for (std::string& line : handover.TakeAll()) {
      received.push_back(std::move(line));
    }
  }
  producer.join();
  ExpectNumberedLines(received, kLines);
}

TEST(LineHandoverTest, ProducerWaitsWhileFullAndResumesAfterTakeAll) {
  constexpr std::size_t kCapacity = 4;
  LineHandover handover(kCapacity);
  std::atomic<std::size_t> pushed = 0;
  std::atomic<pid_t> producer_id = 0;
  std::thread producer([&] {
    producer_id = test_support::ThisThreadId();
    for (std::size_t i = 0; i < kCapacity + 2; ++i) {
      handover.Push(LineNumber(i));
      ++pushed;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return pushed >= kCapacity; }, kWaitLimit))
      << "the queue did not fill";
  // The next push either waits, asleep on the full queue, or goes past it.
  EXPECT_TRUE(WaitUntil(
      [&] { return pushed > kCapacity || test_support::WaitsOnFutex(producer_id); }, kWaitLimit))
      << "the producer neither waited nor pushed";
  EXPECT_EQ(pushed, kCapacity) << "a push went past a full queue";

  std::vector<std::string> received = handover.TakeAll();
  ASSERT_TRUE(WaitUntil([&] { return pushed == kCapacity + 2; }, kWaitLimit))
      << "the producer did not resume after TakeAll";
  producer.join();
  for (std::string& line : handover.TakeAll()) {
    received.push_back(std::move(line));
  }
  ExpectNumberedLines(received, kCapacity + 2);
}

TEST(LineHandoverTest, StopWhileTheListenerWaitsOnAFullQueueEndsAndLosesNoLine) {
  constexpr std::size_t kLinesPerDatagram = 30;
  for (int round = 0; round < 20; ++round) {
    LineHandover handover(8);  // smaller than a datagram: the listener blocks mid-datagram
    std::vector<std::string> received;
    const auto take_all = [&] {
      for (std::string& line : handover.TakeAll()) {
        received.push_back(std::move(line));
      }
    };
    {
      FakeListener listener(handover, kLinesPerDatagram);
      ASSERT_TRUE(WaitUntil([&] { return listener.Pushed() >= 8; }, kWaitLimit));
      take_all();  // a little normal service first, so the listener is somewhere mid-stream

      // The window's stop.
      listener.BeginDeactivate();
      handover.ServeUntil([&] { return listener.ListenerEnded(); }, take_all);

      ASSERT_EQ(received.size(), listener.Pushed());
    }
    EXPECT_FALSE(handover.HasPending());
    EXPECT_EQ(received.size() % kLinesPerDatagram, 0U) << "a datagram was cut short";
    ExpectNumberedLines(received, received.size());
  }
}

TEST(LineHandoverTest, NotifyWakesAConsumerWaitingForTheEnd) {
  // Repeated, so that a wake-up lost between the check of done() and the wait would show. Every
  // tenth round the end comes only once the consumer sleeps in its wait.
  for (int round = 0; round < 500; ++round) {
    const auto handover = std::make_shared<LineHandover>();
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    WaitingConsumer consumer(handover, [ended] { return ended->load(); });
    if (round % 10 == 0) {
      ASSERT_TRUE(WaitUntil([&] { return consumer.Sleeping(); }, kWaitLimit))
          << "round " << round << ": the consumer did not begin to wait";
    }
    *ended = true;
    handover->Notify();
    ASSERT_TRUE(consumer.ReturnsInTime())
        << "round " << round << ": Notify did not wake the consumer waiting for the end";
  }
}

TEST(LineHandoverTest, WaitReturnsAtOnceWhenLinesArePendingOrTheEndIsReached) {
  LineHandover handover;
  handover.WaitForLinesOr([] { return true; });
  handover.Push("x");
  handover.WaitForLinesOr([] { return false; });
  EXPECT_TRUE(handover.HasPending());
}

TEST(LineHandoverTest, PushWakesAConsumerWaitingForLines) {
  const auto handover = std::make_shared<LineHandover>();
  WaitingConsumer consumer(handover, [] { return false; });
  handover->Push("x");
  ASSERT_TRUE(consumer.ReturnsInTime()) << "Push did not wake the consumer waiting for lines";
  EXPECT_EQ(handover->TakeAll(), std::vector<std::string>{"x"});
}

TEST(LineHandoverTest, WakeCallbackFiresOnlyWhenTheQueueTurnsNonEmpty) {
  LineHandover handover;
  int wakes = 0;
  handover.SetWakeConsumer([&] { ++wakes; });
  handover.Push("a");
  handover.Push("b");
  handover.Push("c");
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(handover.TakeAll().size(), 3U);
  handover.Push("d");
  EXPECT_EQ(wakes, 2);

  handover.SetWakeConsumer(nullptr);
  handover.TakeAll();
  handover.Push("e");
  EXPECT_EQ(wakes, 2);
}

}  // namespace
