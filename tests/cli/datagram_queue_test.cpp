#include "cli/forward/datagram_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cli/forward/datagram_relay.h"
#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"

namespace cli {
namespace {

struct Copy {
  std::vector<std::uint8_t> bytes;
  netflow::ExporterAddress sender;
  std::int64_t receive_time_ns;
  friend bool operator==(const Copy&, const Copy&) = default;
};

netflow::ExporterAddress SenderOf(int i) {
  const auto low = static_cast<std::uint8_t>(i);
  const netflow::IpAddress address =
      i % 8 == 7 ? netflow::IpAddress::V6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           static_cast<std::uint8_t>(i >> 8), low})
                 : netflow::IpAddress::V4({192, 0, 2, low});
  return {.address = address, .port = static_cast<std::uint16_t>(i)};
}

Copy CopyOf(const capture::ReceivedDatagram& datagram) {
  return {
      {datagram.bytes.begin(), datagram.bytes.end()}, datagram.sender, datagram.receive_time_ns};
}

// Datagram i: i+1 bytes of value i, from a sender of its own, every eighth one IPv6.
std::vector<Copy> Datagrams(int count) {
  std::vector<Copy> datagrams;
  for (int i = 0; i < count; ++i) {
    datagrams.push_back({std::vector<std::uint8_t>(static_cast<std::size_t>(i % 1500) + 1,
                                                   static_cast<std::uint8_t>(i)),
                         SenderOf(i), 1'718'359'200'000'000'000 + i});
  }
  return datagrams;
}

capture::ReceivedDatagram ViewOf(const Copy& copy) {
  return {copy.bytes, copy.sender, copy.receive_time_ns};
}

TEST(DatagramQueueTest, HandsOverEveryDatagramInOrderWhileThePusherWaitsForRoom) {
  // A 4 KiB bound against 3,000 datagrams of up to 1,500 bytes: the pusher waits again and again.
  const std::vector<Copy> sent = Datagrams(3000);
  DatagramQueue queue(4096);
  std::thread pusher([&] {
    for (const Copy& datagram : sent) {
      queue.Push(ViewOf(datagram));
    }
    queue.Close();
  });
  std::vector<Copy> taken;
  DatagramQueue::Batch batch;
  std::size_t largest_batch = 0;
  while (queue.Take(batch)) {
    largest_batch = std::max(largest_batch, batch.Bytes());
    batch.ForEach(
        [&](const capture::ReceivedDatagram& datagram) { taken.push_back(CopyOf(datagram)); });
    std::this_thread::sleep_for(std::chrono::microseconds(50));  // a slow taker
  }
  pusher.join();
  EXPECT_EQ(taken, sent);
  EXPECT_LT(largest_batch, 4096u + 1500u + 16u);  // the bound, passed by one datagram at most
}

// Records are padded to 16 bytes, so the end of the ring can leave less room than a record's
// header: the mark that sends the next record to the start must fit there, and be read as such.
TEST(DatagramQueueTest, ARecordThatDoesNotFitTheRingsEndStartsItAgainWithNothingWrittenPast) {
  DatagramQueue queue(16);
  DatagramQueue::Batch batch;
  for (const std::size_t size : {65'535u, 65'535u, 10u, 65'535u, 1u, 65'535u, 300u}) {
    const Copy sent{std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(size)),
                    SenderOf(static_cast<int>(size % 251)), static_cast<std::int64_t>(size)};
    queue.Push(ViewOf(sent));
    ASSERT_TRUE(queue.Take(batch));
    std::vector<Copy> taken;
    batch.ForEach(
        [&](const capture::ReceivedDatagram& datagram) { taken.push_back(CopyOf(datagram)); });
    ASSERT_EQ(taken, std::vector<Copy>{sent}) << size << " bytes";
    queue.Take(batch, DatagramQueue::Clock::now());  // frees it, so the next push has room
  }
}

TEST(DatagramQueueTest, ClosingHandsOverWhatWaitsAndDropsLaterPushes) {
  const std::vector<Copy> sent = Datagrams(3);
  DatagramQueue queue(1 << 20);
  queue.Push(ViewOf(sent[0]));
  queue.Push(ViewOf(sent[1]));
  queue.Close();
  queue.Push(ViewOf(sent[2]));
  DatagramQueue::Batch batch;
  std::vector<Copy> taken;
  while (queue.Take(batch)) {
    batch.ForEach(
        [&](const capture::ReceivedDatagram& datagram) { taken.push_back(CopyOf(datagram)); });
  }
  EXPECT_EQ(taken, std::vector<Copy>(sent.begin(), sent.begin() + 2));
}

TEST(DatagramQueueTest, APusherWaitingForRoomGivesUpAtTheTimeSetAndCountsWhatItDropped) {
  const std::vector<Copy> sent = Datagrams(4);
  DatagramQueue queue(16);  // full after one datagram, and nothing takes
  queue.Push(ViewOf(sent[0]));
  std::atomic<pid_t> pusher_id = 0;
  std::thread pusher([&] {
    pusher_id = test_support::ThisThreadId();
    queue.Push(ViewOf(sent[1]));  // waits: nobody takes
    queue.Push(ViewOf(sent[2]));  // given up: dropped at once
  });
  // Given up while the pusher sleeps, waiting for room.
  EXPECT_TRUE(test_support::WaitUntil(
      [&] { return queue.Pushed() > 2 || test_support::WaitsOnFutex(pusher_id); },
      std::chrono::seconds(10)))
      << "the pusher neither slept nor went on";
  EXPECT_EQ(queue.Pushed(), 2u) << "the pusher did not wait for room";
  queue.GiveUpAt(DatagramQueue::Clock::now());
  pusher.join();
  queue.Close();
  queue.Push(ViewOf(sent[3]));  // closed: dropped
  EXPECT_EQ(queue.Pushed(), 4u);
  DatagramQueue::Batch batch;
  std::vector<Copy> taken;
  while (queue.Take(batch)) {
    batch.ForEach(
        [&](const capture::ReceivedDatagram& datagram) { taken.push_back(CopyOf(datagram)); });
  }
  EXPECT_EQ(taken, std::vector<Copy>{sent[0]});
}

TEST(DatagramQueueTest, TryPushNeverWaitsAndKeepsOnlyWhatFits) {
  const std::vector<Copy> sent = Datagrams(4);
  DatagramQueue queue(16);  // full after one datagram
  EXPECT_TRUE(queue.TryPush(ViewOf(sent[0])));
  EXPECT_FALSE(queue.TryPush(ViewOf(sent[1])));
  DatagramQueue::Batch batch;
  std::vector<Copy> taken;
  const auto take = [&] {
    queue.Take(batch, DatagramQueue::Clock::now());
    batch.ForEach(
        [&](const capture::ReceivedDatagram& datagram) { taken.push_back(CopyOf(datagram)); });
  };
  take();
  take();  // frees the first: room again
  EXPECT_TRUE(queue.TryPush(ViewOf(sent[2])));
  queue.Close();
  EXPECT_FALSE(queue.TryPush(ViewOf(sent[3])));
  take();
  EXPECT_EQ(taken, (std::vector<Copy>{sent[0], sent[2]}));
  EXPECT_EQ(queue.Pushed(), 4u);
}

TEST(DatagramRelayTest, FinishReturnsOnceEveryPushedDatagramIsHandled) {
  const std::vector<Copy> sent = Datagrams(2000);
  std::vector<Copy> handled;  // the relay's thread only, until Finish returns
  DatagramRelay relay({.handle =
                           [&](const capture::ReceivedDatagram& datagram) {
                             handled.push_back(CopyOf(datagram));
                             if (handled.size() % 500 == 0) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                             }
                           }},
                      8192);
  for (const Copy& datagram : sent) {
    relay.Push(ViewOf(datagram));
  }
  relay.Finish();
  EXPECT_EQ(handled, sent);
}

}  // namespace
}  // namespace cli
