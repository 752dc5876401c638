#include "log/line_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string LineNumber(std::size_t n) {
  return "line " + std::to_string(n);
}

void ExpectNumberedLines(const std::vector<std::string>& lines, std::size_t count) {
  ASSERT_EQ(lines.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(lines[i], LineNumber(i)) << "out of order at " << i;
  }
}

// Polls a condition for at most five seconds.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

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
  std::thread producer([&] {
    for (std::size_t i = 0; i < kCapacity + 2; ++i) {
      handover.Push(LineNumber(i));
      ++pushed;
    }
  });
  ASSERT_TRUE(Eventually([&] { return pushed == kCapacity; })) << "the queue did not fill";
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pushed, kCapacity) << "a push went past a full queue";

  std::vector<std::string> received = handover.TakeAll();
  ASSERT_TRUE(Eventually([&] { return pushed == kCapacity + 2; }))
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
      ASSERT_TRUE(Eventually([&] { return listener.Pushed() >= 8; }));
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
  // Repeated, so a wake-up lost between the check of done() and the wait would show as a hang.
  for (int round = 0; round < 500; ++round) {
    LineHandover handover;
    std::atomic<bool> ended = false;
    std::thread consumer([&] { handover.WaitForLinesOr([&] { return ended.load(); }); });
    ended = true;
    handover.Notify();
    consumer.join();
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
  LineHandover handover;
  std::thread consumer([&] { handover.WaitForLinesOr([] { return false; }); });
  handover.Push("x");
  consumer.join();
  EXPECT_EQ(handover.TakeAll(), std::vector<std::string>{"x"});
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
