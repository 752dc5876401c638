/*
 * Runs one thread that takes batches from the queue, passes each datagram to the handler, then
 * asks tick how long the next Take may wait. Closing the queue lets the loop drain what is left;
 * only then does the end callback run and ended_ become true, which FinishBy waits for before
 * joining.
 */
#include "cli/forward/datagram_relay.h"

#include <utility>

#include "posix/stop_signals.h"

namespace cli {

DatagramRelay::DatagramRelay(Work work, std::size_t waiting_bytes)
    : queue_(waiting_bytes),
      work_(std::move(work)),
      thread_(posix::ThreadWithoutStopSignals(&DatagramRelay::Run, this)) {}

DatagramRelay::~DatagramRelay() {
  Finish();
}

void DatagramRelay::Finish() {
  FinishBy(Clock::time_point::max());
}

bool DatagramRelay::FinishBy(Clock::time_point deadline) {
  queue_.Close();
  // Already joined by an earlier call, as when the destructor follows an explicit Finish.
  if (!thread_.joinable()) {
    return true;
  }
  {
    std::unique_lock lock(end_mutex_);
    const auto ended = [this] { return ended_; };
    if (deadline == Clock::time_point::max()) {
      end_signal_.wait(lock, ended);
    } else if (!end_signal_.wait_until(lock, deadline, ended)) {
      return false;
    }
  }
  thread_.join();
  return true;
}

void DatagramRelay::Run() noexcept {
  DatagramQueue::Batch batch;
  Clock::time_point due = Clock::time_point::max();
  while (queue_.Take(batch, due)) {
    batch.ForEach(work_.handle);
    due = work_.tick();
  }
  work_.end();
  {
    const std::lock_guard lock(end_mutex_);
    ended_ = true;
  }
  end_signal_.notify_all();
}

}  // namespace cli
