// Stopping: prompt, complete (no read event afterwards), the port free again, and in two halves
// for an owner that must keep serving a read event that waits on it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture/udp/udp_server.h"
#include "posix/unique_fd.h"
#include "tests/capture/delivery_log.h"
#include "tests/capture/loopback_sender.h"

namespace capture_test {
namespace {

using capture::UdpServer;

// Binds 127.0.0.1:port with a plain socket, without SO_REUSEADDR, as another program would.
bool PortIsFree(std::uint16_t port) {
  // The descriptor closes on return, so the probe does not keep the port it has just tested.
  const posix::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failure of any kind, even of socket() itself, counts as not free.
  return ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST(UdpServerStop, StoppingAWaitingListenerIsPromptAndFreesThePort) {
  for (const bool by_destruction : {true, false}) {
    SCOPED_TRACE(by_destruction ? "destroyed" : "SetActive(false)");
    DeliveryLog log;
    std::unique_ptr<UdpServer> server = ActiveLoopbackServer(log.Recorder());
    const std::uint16_t port = server->BoundPort();
    LoopbackSender().Send(port, "wake up");
    ASSERT_TRUE(log.WaitForCount(1, "the first datagram"));  // the listener runs and waits again

    // Stopped from another thread, so that a stop that hangs can be timed and reported.
    auto stop = std::async(std::launch::async, [&server, by_destruction] {
      if (by_destruction) {
        server.reset();
      } else {
        server->SetActive(false);
      }
    });
    // If the listener only wakes for a datagram, the failure is noted and one is sent to release
    // it; otherwise stop.get() below would wait for good.
    if (stop.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ADD_FAILURE() << "the stop waited for a datagram";
      LoopbackSender().Send(port, "release");
    }
    stop.get();
    // After destruction the pointer is null, so only the other way of stopping can be asked for
    // its state.
    if (!by_destruction) {
      EXPECT_FALSE(server->Active());
      EXPECT_TRUE(server->ListenerEnded());
    }
    EXPECT_TRUE(PortIsFree(port)) << "port " << port << " still bound after the stop";
  }
}

TEST(UdpServerStop, AStoppedServerBindsTheSamePortAgain) {
  DeliveryLog log;
  UdpServer server;
  capture::UdpBinding& binding = server.AddBinding();
  binding.IP = "127.0.0.1";
  server.SetOnUDPRead(log.Recorder());
  server.SetActive(true);
  // The binding still holds the port it was configured with, not the one the kernel chose. Writing
  // the chosen port back makes the second activation ask for that same port.
  binding.Port = server.BoundPort();
  server.SetActive(false);

  server.SetActive(true);
  EXPECT_EQ(server.BoundPort(), binding.Port);
  LoopbackSender().Send(server.BoundPort(), "second capture");
  EXPECT_TRUE(log.WaitForCount(1, "the datagram of the second activation"));
}

TEST(UdpServerStop, NoReadEventRunsAfterDestructionWhileDatagramsPourIn) {
  std::atomic<bool> in_event = false;
  std::atomic<std::size_t> events = 0;
  auto server = std::make_unique<UdpServer>();
  server->AddBinding().IP = "127.0.0.1";
  server->SetOnUDPRead(
      [&](UdpServer&, const capture::ReceivedDatagram&, const capture::UdpBinding&) {
        in_event = true;
        ++events;
        // Lengthens the time in which in_event is true, so a destructor that returned too early is
        // more likely to be caught.
        std::this_thread::yield();
        in_event = false;
      });
  server->SetActive(true);
  const std::uint16_t port = server->BoundPort();

  // Bounds the flood, so the thread ends by itself even if nobody asks it to stop.
  constexpr int kMostDatagrams = 200'000;
  std::atomic<int> sent = 0;
  std::atomic<bool> sender_done = false;
  // Declared after the counters it refers to, so it is destroyed first: a jthread asks for a stop
  // and joins, also when the assertion below leaves the test early.
  std::jthread sender([&, port](std::stop_token stop) {
    const LoopbackSender loopback;
    for (int i = 0; i < kMostDatagrams && !stop.stop_requested(); ++i) {
      loopback.Send(port, "flood");  // unconnected: a closed port raises no error here
      ++sent;
    }
    sender_done = true;
  });
  // The stop has to fall into the middle of the stream, with events running and more datagrams
  // queued.
  ASSERT_TRUE(WaitUntil([&] { return events >= 1000; })) << "the flood did not arrive";

  server.reset();
  EXPECT_FALSE(in_event) << "a read event was still running when the destructor returned";
  const std::size_t after_stop = events;
  // A window for a late read event: as long as the sender takes for many more datagrams.
  constexpr int kSentAfterStop = 10'000;
  const int sent_at_stop = sent;
  // The sender may reach its limit first: stopped at 195,000 sent, the count could never get to
  // 205,000, so sender_done ends the wait as well.
  EXPECT_TRUE(WaitUntil([&] { return sent >= sent_at_stop + kSentAfterStop || sender_done; }))
      << "the sender did not go on after the stop";
  EXPECT_EQ(events, after_stop);
}

TEST(UdpServerStop, BeginDeactivateEndsTheListenerAndTellsTheOwner) {
  DeliveryLog log;
  UdpServer server;
  server.AddBinding().IP = "127.0.0.1";
  server.SetOnUDPRead(log.Recorder());
  std::mutex mutex;
  std::condition_variable ended;
  int notices = 0;
  bool ended_before_notice = false;
  std::thread::id notice_thread;
  server.SetOnListenerEnded([&] {
    const std::lock_guard lock(mutex);
    ++notices;
    // Asked inside the notice itself, because an owner that wakes on it will check ListenerEnded()
    // and must already find it true.
    ended_before_notice = server.ListenerEnded();
    notice_thread = std::this_thread::get_id();
    ended.notify_all();
  });
  server.SetActive(true);
  EXPECT_FALSE(server.ListenerEnded());

  server.BeginDeactivate();
  // The second call must change nothing; the count of notices below has to stay at one.
  server.BeginDeactivate();
  {
    // The lock is given up at the end of this block, so that during SetActive(false) a second
    // notice could still take the mutex and be counted.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, kWaitLimit, [&] { return notices > 0; }))
        << "on_listener_ended did not run";
  }
  EXPECT_TRUE(server.ListenerEnded());
  // Sent between the two halves of the stop, when no listener is left to read it; the log must
  // stay empty.
  LoopbackSender().Send(server.BoundPort(), "after the end");
  server.SetActive(false);

  // Read without the mutex, which is sound only because no listener thread is left after
  // SetActive(false).
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(ended_before_notice) << "an owner woken by the notice could miss the end";
  EXPECT_NE(notice_thread, std::this_thread::get_id());
  EXPECT_EQ(log.Count(), 0u);
}

TEST(UdpServerStop, AReadEventWaitingWhileStopIsRequestedEndsTheListenerOnceReleased) {
  Gate gate;
  DeliveryLog log;
  std::atomic<bool> ended_notice = false;
  UdpServer server;
  server.AddBinding().IP = "127.0.0.1";
  server.SetOnUDPRead(log.Recorder([&gate](const Delivery&) { gate.Wait(); }));
  server.SetOnListenerEnded([&] { ended_notice = true; });
  server.SetActive(true);
  // Opens the gate if an assertion leaves the test early. Declared after the server, it runs
  // before the server's destructor, which would otherwise wait for a read event held at the gate.
  // The deleter only opens; the gate itself lives on the stack.
  const std::unique_ptr<Gate, void (*)(Gate*)> open_on_exit(&gate, [](Gate* g) { g->Open(); });

  const LoopbackSender sender;
  sender.Send(server.BoundPort(), "held");
  ASSERT_TRUE(log.WaitForCount(1, "the datagram whose read event waits"));
  sender.Send(server.BoundPort(), "queued 1");
  sender.Send(server.BoundPort(), "queued 2");

  // Run on its own thread, so that a call that blocks shows as a timeout while the gate is still
  // shut.
  auto begin = std::async(std::launch::async, [&server] { server.BeginDeactivate(); });
  EXPECT_EQ(begin.wait_for(kWaitLimit), std::future_status::ready)
      << "BeginDeactivate waited for the read event";
  EXPECT_FALSE(server.ListenerEnded());

  gate.Open();
  EXPECT_TRUE(WaitUntil([&] { return server.ListenerEnded(); }))
      << "the listener did not end once its read event returned";
  server.SetActive(false);
  EXPECT_TRUE(ended_notice);
  // Both queued datagrams were waiting in the socket before the stop, yet the listener must not
  // take them up once it is released.
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"held"}) << "a read event started after the stop";
}

}  // namespace
}  // namespace capture_test
