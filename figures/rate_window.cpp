/*
 * Keeps one pair of counters for each of ten seconds and averages them into rates. Add files a
 * datagram under the second it arrived in, and At sums the slots whose second still lies in the
 * window, so old slots need no clearing.
 */
#include "figures/rate_window.h"

#include <algorithm>

#include "figures/time_units.h"

namespace figures {
namespace {

std::int64_t SecondOf(std::int64_t ns) {
  return FloorDivide(ns, kNanosPerSecond);
}

std::size_t SlotOf(std::int64_t second) {
  // The remainder keeps the dividend's sign: second -3 gives -3, which becomes slot 7.
  const std::int64_t slot = second % RateWindow::kSeconds;
  return static_cast<std::size_t>(slot < 0 ? slot + RateWindow::kSeconds : slot);
}

}  // namespace

void RateWindow::Add(std::int64_t receive_ns, std::uint64_t records) {
  const std::int64_t second = SecondOf(receive_ns);
  Second& slot = seconds_[SlotOf(second)];
  // Seconds ten apart share a slot, so another index means starting from zero.
  if (slot.index != second) {
    slot = {.index = second};
  }
  ++slot.datagrams;
  slot.records += records;
}

Rates RateWindow::At(std::int64_t now_ns, std::int64_t first_seen_ns) const {
  const std::int64_t newest = SecondOf(now_ns);
  const std::int64_t oldest = newest - (kSeconds - 1);
  std::uint64_t datagrams = 0;
  std::uint64_t records = 0;
  for (const Second& second : seconds_) {
    if (second.index >= oldest && second.index <= newest) {
      datagrams += second.datagrams;
      records += second.records;
    }
  }
  // At 12.5 s the oldest second is 3, so the span is 9.5 s.
  const std::int64_t span_ns =
      std::max(now_ns - std::max(oldest * kNanosPerSecond, first_seen_ns), kNanosPerSecond);
  const double span_seconds = static_cast<double>(span_ns) / kNanosPerSecond;
  return {static_cast<double>(datagrams) / span_seconds,
          static_cast<double>(records) / span_seconds};
}

}  // namespace figures
