// The listeners' thread: a wait on its sockets ends at a stop request, from another thread or its
// own, and destruction joins it.

#include "capture/listener/listener_thread.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "capture/udp/udp_socket.h"

namespace capture_test {
namespace {

using capture::ListenerThread;
using capture::UdpSocket;

// Waits on a socket nothing is sent to, until woken; reports how the wait ended.
void WaitUntilWoken(ListenerThread& thread, const std::vector<UdpSocket>& sockets,
                    std::promise<bool>& woken) {
  std::vector<pollfd> watched = thread.WaitSet(sockets);
  const int ready = ::poll(watched.data(), watched.size(), 10'000);
  woken.set_value(ready > 0 && ListenerThread::Woken(watched) && thread.StopRequested());
}

TEST(ListenerThread, AStopRequestEndsTheWaitFromAnyThreadAndDestructionJoins) {
  for (const bool from_itself : {false, true}) {
    SCOPED_TRACE(from_itself ? "stopped from its own thread" : "stopped from another thread");
    std::vector<UdpSocket> sockets;
    sockets.push_back(UdpSocket::Bind("127.0.0.1", 0, 1 << 16));
    std::promise<bool> woken;
    std::future<bool> wait_ended = woken.get_future();
    std::atomic<bool> ran_to_its_end = false;
    {
      ListenerThread thread;
      thread.Start([&] {
        if (from_itself) {
          thread.RequestStop();
        }
        WaitUntilWoken(thread, sockets, woken);
        ran_to_its_end = true;
      });
      if (!from_itself) {
        thread.RequestStop();
      }
      ASSERT_EQ(wait_ended.wait_for(std::chrono::seconds(5)), std::future_status::ready)
          << "the wait did not end at the stop request";
      EXPECT_TRUE(wait_ended.get());
    }
    EXPECT_TRUE(ran_to_its_end);  // joined by the destructor
  }
}

TEST(ListenerThread, OneNeverStartedIsDestroyedWithoutWaiting) {
  ListenerThread thread;
  thread.RequestStop();
  EXPECT_TRUE(thread.StopRequested());
}

}  // namespace
}  // namespace capture_test
