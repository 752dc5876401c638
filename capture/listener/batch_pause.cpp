#include "capture/listener/batch_pause.h"

#include <algorithm>
#include <cstdint>

namespace capture {
namespace {

// The fastest export the pause allows for: full-size datagrams (30 NetFlow v5 records, about
// 1,500 bytes on the wire) at this rate, the most one sending core puts on the loopback.
constexpr std::int64_t kFastestDatagramsPerSecond = 400'000;
// What the kernel charges the receive buffer for one such datagram waiting (its truesize).
constexpr std::int64_t kQueuedDatagramBytes = 2'304;
constexpr std::int64_t kShareOfBuffer = 4;  // the pause may fill a quarter of it

}  // namespace

std::chrono::microseconds BoundedBatchPause(std::chrono::microseconds wanted,
                                            int smallest_buffer_bytes) {
  const std::int64_t bytes_per_second = kFastestDatagramsPerSecond * kQueuedDatagramBytes;
  const std::int64_t bearable_us = std::max<std::int64_t>(smallest_buffer_bytes, 0) * 1'000'000 /
                                   (kShareOfBuffer * bytes_per_second);
  return std::clamp(std::chrono::microseconds(bearable_us), std::chrono::microseconds::zero(),
                    std::max(wanted, std::chrono::microseconds::zero()));
}

}  // namespace capture
