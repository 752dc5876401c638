#pragma once

#include <algorithm>
#include <chrono>
#include <limits>

namespace capture {

// How long a listener may pause after its sockets run empty, so that a busy export's datagrams
// gather meanwhile: `wanted`, but never so long that the fastest export it is made for would
// fill more than a quarter of the smallest receive buffer (as getsockopt(SO_RCVBUF) reports it)
// while the thread sleeps, oversleeps or waits for a core. A small buffer, as an unprivileged
// process gets on many machines, holds under two hundred full-size datagrams: a fixed pause of
// half a millisecond would lose part of every burst.
std::chrono::microseconds BoundedBatchPause(std::chrono::microseconds wanted,
                                            int smallest_buffer_bytes);

// The smallest receive buffer among `sockets` (each with ReceiveBufferBytes()); 0 for none.
template <class Sockets>
int SmallestReceiveBuffer(const Sockets& sockets) {
  int smallest = std::numeric_limits<int>::max();
  for (const auto& socket : sockets) {
    smallest = std::min(smallest, socket.ReceiveBufferBytes());
  }
  return sockets.empty() ? 0 : smallest;
}

}  // namespace capture
