#pragma once

#include <cstddef>
#include <cstdint>

#include "netflow/templates/template_store.h"
#include "netflow/templates/waiting_room.h"

namespace netflow {

// Everything a sender can make a decoder keep is bounded, so no flood takes the capture down. A
// flood of templates stays below 64 MiB resident: the templates as TemplateLimits says, the
// figures of 4,096 senders (about 300 bytes each) near 1 MiB. Held data sets have bounds of their
// own (WaitingRoomLimits).
struct DecoderLimits {
  TemplateLimits templates{};
  WaitingRoomLimits waiting{};
  std::size_t exporters = 4'096;  // senders (address and port) with figures of their own
  // A sender silent this long loses its figures, as its templates go after the same time.
  std::int64_t exporter_max_age_ns = std::int64_t{1'800} * 1'000'000'000;
};

// What the decoder dropped to stay within its limits.
struct DecoderLosses {
  TemplateLosses templates{};
  WaitingLosses waiting{};
  std::uint64_t exporters_forgotten = 0;     // senders' figures dropped by the limit or age
  std::uint64_t loss_entries_forgotten = 0;  // senders' held-set losses kept in the total only
};

// The limits with what they cost, for --stats and /metrics.
struct DecoderLimitFigures {
  DecoderLimits limits{};
  DecoderLosses losses{};
};

}  // namespace netflow
