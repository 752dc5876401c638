#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace figures {

// What one export message did to the loss count of its stream.
struct SequenceStep {
  std::uint64_t lost = 0;       // units newly missing ahead of this message
  std::uint64_t recovered = 0;  // units counted missing before that this late message brought
  bool late = false;            // arrived after a newer one and filled a gap
  bool duplicate = false;       // backwards within the window, but nothing it carries was missing
  bool restart = false;         // the exporter started counting anew
};

// Follows one sequence counter (a v5 engine, a v9 source ID or an IPFIX observation domain). The
// unit is whatever the counter counts: records for v5 and IPFIX, export packets for v9.
//
// Rules: a message ahead of the expected sequence counts the units in between as lost. A message
// behind it by at most the reorder window is late: the part of it that lies in a recorded gap is
// taken back from the loss, so reordering neither counts twice nor looks like a restart. Further
// back, or with the v5/v9 uptime going backwards without filling a gap, the exporter restarted:
// counting starts again from that message. Differences are taken modulo 2^32, so wrapping is
// ordinary progress.
class SequenceTracker {
 public:
  explicit SequenceTracker(std::uint32_t reorder_window) : reorder_window_(reorder_window) {}

  // A message whose counter reads `sequence` and which carries `units` counted units.
  SequenceStep Observe(std::uint32_t sequence, std::uint32_t units,
                       std::optional<std::uint32_t> uptime_ms);
  // A message whose number of units is unknown: nothing can be concluded until the next one.
  void Forget() { synced_ = false; }

 private:
  struct Gap {
    std::int64_t begin = 0;
    std::int64_t end = 0;
  };
  static constexpr std::size_t kMaxGaps = 8;

  void Start(std::int64_t sequence, std::uint32_t units, std::optional<std::uint32_t> uptime_ms);
  bool UptimeWentBack(std::optional<std::uint32_t> uptime_ms) const;
  void AddGap(std::int64_t begin, std::int64_t end);
  std::uint64_t FillGaps(std::int64_t begin, std::int64_t end);
  void DropGapsBeyondWindow();

  std::uint32_t reorder_window_ = 0;
  bool synced_ = false;
  // The expected counter, unwrapped to 64 bits so that gaps compare across a 2^32 wrap.
  std::int64_t next_ = 0;
  std::optional<std::uint32_t> newest_uptime_ms_;
  std::array<Gap, kMaxGaps> gaps_{};
  std::size_t gap_count_ = 0;
};

}  // namespace figures
