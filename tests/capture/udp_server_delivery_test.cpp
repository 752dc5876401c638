// What the read event receives: every whole datagram up to 8192 bytes, in order, with its sender.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/udp/udp_server.h"
#include "tests/capture/byte_pattern.h"
#include "tests/capture/delivery_log.h"
#include "tests/capture/loopback_sender.h"
#include "tests/support/thread_state.h"

namespace capture_test {
namespace {

using capture::UdpBinding;
using capture::UdpServer;

class DeliveryOnAddress : public testing::TestWithParam<const char*> {};

TEST_P(DeliveryOnAddress, DeliversEachDatagramInOrderWithItsSender) {
  // Declared before the server and so destroyed after it: the listener may record into the log
  // until the server is gone.
  DeliveryLog log;
  UdpServer server;
  UdpBinding& binding = server.AddBinding();
  binding.IP = GetParam();
  // Set before activation, because an active server refuses a new handler with a logic_error.
  server.SetOnUDPRead(log.Recorder());
  server.SetActive(true);

  const LoopbackSender first;
  const LoopbackSender second;
  constexpr int kDatagrams = 200;
  std::vector<std::string> sent;
  for (int i = 0; i < kDatagrams; ++i) {
    // Even numbers go out through the first sender and odd ones through the second. On loopback a
    // datagram is queued once sent, so the order of sending holds across both sockets.
    sent.push_back("datagram " + std::to_string(i));
    (i % 2 == 0 ? first : second).Send(server.BoundPort(), sent.back());
  }

  // An assertion and not an expectation: the loop below indexes 200 deliveries and would read past
  // the end if fewer had come.
  ASSERT_TRUE(log.WaitForCount(kDatagrams, "every datagram sent"));
  EXPECT_EQ(log.Texts(), sent);
  const std::vector<Delivery> deliveries = log.Deliveries();
  for (int i = 0; i < kDatagrams; ++i) {
    SCOPED_TRACE(sent[i]);
    EXPECT_EQ(deliveries[i].peer_ip, "127.0.0.1");
    EXPECT_EQ(deliveries[i].peer_port, (i % 2 == 0 ? first : second).Port());
    // Compared by address: the event must get the very binding that AddBinding returned, which is
    // how an owner tells its bindings apart.
    EXPECT_EQ(deliveries[i].binding, &binding);
    EXPECT_EQ(deliveries[i].thread, deliveries[0].thread);  // one listener, one at a time
  }
  EXPECT_NE(deliveries[0].thread, std::this_thread::get_id());
}

// Test names may hold only letters, digits and underscores, so the dotted addresses need names of
// their own.
INSTANTIATE_TEST_SUITE_P(Addresses, DeliveryOnAddress, testing::Values("127.0.0.1", "0.0.0.0"),
                         [](const testing::TestParamInfo<const char*>& address) {
                           return std::string(address.param) == "0.0.0.0" ? "Any" : "Loopback";
                         });

TEST(UdpServerDelivery, DeliversWholeDatagramsUpToTheBufferAndDropsLongerOnes) {
  struct Case {
    std::size_t size;
    bool delivered;
  };
  // The limit is tried from both sides, 8192 and 8193, and 65507 is the largest payload UDP over
  // IPv4 can carry (65535 - 20 - 8). Short datagrams follow long ones to show that a dropped one
  // leaves nothing behind. The last is deliverable, so once all six deliverable ones have arrived,
  // the dropped ones before it have been dealt with too.
  const Case cases[] = {
      {0, true},     {1, true},      {8191, true}, {8192, true},  {8193, false},
      {9000, false}, {65507, false}, {24, true},   {8194, false}, {1464, true},
  };
  DeliveryLog log;
  const auto server = ActiveLoopbackServer(log.Recorder());

  const LoopbackSender sender;
  std::vector<std::vector<std::uint8_t>> expected;
  for (const Case& c : cases) {
    sender.Send(server->BoundPort(), BytePattern(c.size));
    if (c.delivered) {
      expected.push_back(BytePattern(c.size));
    }
  }

  ASSERT_TRUE(log.WaitForCount(expected.size(), "the datagrams of at most 8192 bytes"));
  std::vector<std::vector<std::uint8_t>> received;
  for (const Delivery& delivery : log.Deliveries()) {
    received.push_back(delivery.data);
  }
  EXPECT_EQ(received, expected);  // nothing longer, nothing cut, nothing out of order
}

TEST(UdpServerDelivery, AFailingReadEventLosesOnlyItsOwnDatagram) {
  DeliveryLog log;
  // The failing texts are expected in the log as well, so the recorder has to store a delivery
  // before it runs this hook.
  const auto server = ActiveLoopbackServer(log.Recorder([](const Delivery& delivery) {
    if (delivery.Text() == "std exception") {
      throw std::runtime_error("report failed");
    }
    if (delivery.Text() == "other exception") {
      // An int does not derive from std::exception, so a handler for that type alone would let it
      // escape the listener thread and end the process.
      throw 42;
    }
  }));

  const LoopbackSender sender;
  const std::vector<std::string> sent = {"before", "std exception", "other exception", "after"};
  for (const std::string& text : sent) {
    sender.Send(server->BoundPort(), text);
  }

  ASSERT_TRUE(log.WaitForCount(sent.size(), "the datagram after the failing ones"));
  EXPECT_EQ(log.Texts(), sent);
  EXPECT_FALSE(server->ListenerEnded());
}

TEST(UdpServerDelivery, OneListenerThreadServesEveryBinding) {
  DeliveryLog log;
  UdpServer server;
  UdpBinding& first = server.AddBinding();
  first.IP = "127.0.0.1";
  UdpBinding& second = server.AddBinding();
  second.IP = "127.0.0.1";
  server.SetOnUDPRead(log.Recorder());
  // Taken after the set-up and just before activation, so the one extra thread is the listener,
  // however many bindings there are.
  const std::size_t threads_before = test_support::ThreadIds().size();
  server.SetActive(true);
  EXPECT_EQ(test_support::ThreadIds().size(), threads_before + 1);

  const LoopbackSender sender;
  sender.Send(server.BoundPort(0), "to the first");
  // The bindings have separate sockets, and nothing orders reads between them. Waiting here before
  // the second send is what fixes the deliveries at index 0 and 1.
  ASSERT_TRUE(log.WaitForCount(1, "the datagram to the first binding"));
  sender.Send(server.BoundPort(1), "to the second");
  ASSERT_TRUE(log.WaitForCount(2, "the datagram to the second binding"));

  const std::vector<Delivery> deliveries = log.Deliveries();
  EXPECT_EQ(deliveries[0].binding, &first);
  EXPECT_EQ(deliveries[1].binding, &second);
  EXPECT_EQ(deliveries[1].peer_port, sender.Port());
}

}  // namespace
}  // namespace capture_test
