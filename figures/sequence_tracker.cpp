/*
 * Works out from sequence numbers which units of a stream were lost, came late or were repeated.
 * Observe compares each message with the expected position next_, then moves on and records any
 * hole as a gap, fills earlier gaps, or begins again through Start. Gaps are half-open ranges kept
 * oldest first, and they are what tells a late message from a duplicate.
 */
#include "figures/sequence_tracker.h"

#include <algorithm>

namespace figures {

SequenceStep SequenceTracker::Observe(std::uint32_t sequence, std::uint32_t units,
                                      std::optional<std::uint32_t> uptime_ms) {
  if (!synced_) {
    Start(sequence, units, uptime_ms);
    return {};
  }
  // The signed difference takes the shorter way round the counter: expecting 4294967290 and
  // receiving 4 gives a delta of 10.
  const auto delta = static_cast<std::int32_t>(sequence - static_cast<std::uint32_t>(next_));
  const std::int64_t begin = next_ + delta;
  const bool uptime_back = UptimeWentBack(uptime_ms);
  if (begin >= next_ && !uptime_back) {
    const auto lost = static_cast<std::uint64_t>(begin - next_);
    if (lost > 0) {
      AddGap(next_, begin);
    }
    next_ = begin + units;
    newest_uptime_ms_ = uptime_ms;
    DropGapsBeyondWindow();
    return {.lost = lost};
  }
  if (begin < next_ && next_ - begin <= reorder_window_) {
    // Filling comes before the uptime verdict because a reordered message carries an older uptime
    // too and would otherwise pass for a restart.
    const std::uint64_t recovered = FillGaps(begin, begin + units);
    if (recovered > 0) {
      return {.recovered = recovered, .late = true};
    }
    if (!uptime_back) {
      return {.duplicate = true};
    }
  }
  Start(begin, units, uptime_ms);
  return {.restart = true};
}

void SequenceTracker::Start(std::int64_t sequence, std::uint32_t units,
                            std::optional<std::uint32_t> uptime_ms) {
  synced_ = true;
  // Only the low 32 bits are compared; keeping the value small keeps the arithmetic far from
  // overflow however often the counter restarts.
  next_ = static_cast<std::uint32_t>(sequence) + std::int64_t{units};
  newest_uptime_ms_ = uptime_ms;
  gap_count_ = 0;
}

bool SequenceTracker::UptimeWentBack(std::optional<std::uint32_t> uptime_ms) const {
  // Without both uptimes there is no verdict. The signed difference lets the 32-bit uptime wrap
  // without seeming to go back.
  return uptime_ms && newest_uptime_ms_ &&
         static_cast<std::int32_t>(*uptime_ms - *newest_uptime_ms_) < 0;
}

void SequenceTracker::AddGap(std::int64_t begin, std::int64_t end) {
  if (gap_count_ == kMaxGaps) {
    // The oldest gap can no longer be filled: its loss stands.
    std::move(gaps_.begin() + 1, gaps_.end(), gaps_.begin());
    --gap_count_;
  }
  gaps_[gap_count_++] = {begin, end};
}

std::uint64_t SequenceTracker::FillGaps(std::int64_t begin, std::int64_t end) {
  std::uint64_t filled = 0;
  // One slot more than gaps_ is enough, since a single range can split only one of the disjoint
  // gaps.
  std::array<Gap, kMaxGaps + 1> kept{};
  std::size_t kept_count = 0;
  auto keep = [&](std::int64_t b, std::int64_t e) {
    if (b < e) {
      kept[kept_count++] = {b, e};
    }
  };
  for (std::size_t i = 0; i < gap_count_; ++i) {
    const Gap gap = gaps_[i];
    const std::int64_t overlap_begin = std::max(gap.begin, begin);
    const std::int64_t overlap_end = std::min(gap.end, end);
    if (overlap_begin >= overlap_end) {
      keep(gap.begin, gap.end);
      continue;
    }
    filled += static_cast<std::uint64_t>(overlap_end - overlap_begin);
    // Units 103 to 105 arriving in gap 100 to 110 leave 100 to 103 and 105 to 110, with 2 filled.
    keep(gap.begin, overlap_begin);
    keep(overlap_end, gap.end);
  }
  // Filling the middle of a gap splits it; with every slot taken the oldest piece goes.
  const std::size_t first = kept_count > kMaxGaps ? kept_count - kMaxGaps : 0;
  gap_count_ = kept_count - first;
  std::copy(kept.begin() + first, kept.begin() + kept_count, gaps_.begin());
  return filled;
}

void SequenceTracker::DropGapsBeyondWindow() {
  // Observe takes no late message starting before this point, so a gap ending here or earlier
  // cannot be filled. This needs next_ already moved forward.
  const std::int64_t oldest_fillable = next_ - reorder_window_;
  auto* end = std::remove_if(gaps_.begin(), gaps_.begin() + gap_count_,
                             [&](const Gap& gap) { return gap.end <= oldest_fillable; });
  gap_count_ = static_cast<std::size_t>(end - gaps_.begin());
}

}  // namespace figures
