#pragma once

#include <cstddef>
#include <functional>
#include <thread>

#include "cli/datagram_queue.h"
#include "cli/received_datagram.h"

namespace cli {

// Hands datagrams from the listener thread to a thread of its own, which passes each to `handle`
// in the order received: receiving never waits for lines to be made or written, so the two share
// the work of a busy export between two cores.
class DatagramRelay {
 public:
  // Received datagrams that may wait for the handling thread. A busy second holds up to 16 MiB
  // (near 0.1 s at 128,000 datagrams of 1,300 bytes a second) before the socket's buffer fills.
  static constexpr std::size_t kWaitingBytes = 16 * 1024 * 1024;

  // handle must not throw. Starts the thread; throws std::system_error when it cannot be had.
  explicit DatagramRelay(std::function<void(const ReceivedDatagram&)> handle,
                         std::size_t waiting_bytes = kWaitingBytes);
  ~DatagramRelay();  // Finish()
  DatagramRelay(const DatagramRelay&) = delete;
  DatagramRelay& operator=(const DatagramRelay&) = delete;

  // The listener thread: copies the datagram, waiting while the handling thread is that far
  // behind.
  void Push(const ReceivedDatagram& datagram) { queue_.Push(datagram); }
  // Once nothing more is pushed: returns when every datagram pushed has been handled.
  void Finish();

 private:
  void Run() noexcept;

  DatagramQueue queue_;
  std::function<void(const ReceivedDatagram&)> handle_;
  std::thread thread_;  // last: starts once the members above are ready
};

}  // namespace cli
