/*
 * Starts and ends a listener's thread; Stop joins only a thread that was started and not yet
 * joined, so the destructor may repeat it.
 */
#include "capture/listener/listener_thread.h"

#include <utility>

namespace capture {

ListenerThread::~ListenerThread() {
  Stop();
}

void ListenerThread::Stop() {
  RequestStop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void ListenerThread::Start(std::function<void()> run) {
  thread_ = std::thread(std::move(run));
}

void ListenerThread::RequestStop() noexcept {
  // Set before the wake, so that the woken thread finds the flag.
  stop_requested_.store(true, std::memory_order_release);
  wake_.Raise();
}

}  // namespace capture
