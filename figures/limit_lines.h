#pragma once

#include <string>
#include <vector>

#include "figures/figures_snapshot.h"

namespace figures {

// What was dropped to stay within the limits on state a sender controls, one line per limit that
// dropped anything, each with the limit: "templates evicted: 1,204 (limit 1,024 per exporter
// stream, 4,096 and 262,144 fields in all)". Empty while nothing was dropped.
std::vector<std::string> LimitLines(const FiguresSnapshot& snapshot);

// Sequence counters that gave their place to a new one, over all exporters.
std::uint64_t StreamsEvicted(const FiguresSnapshot& snapshot);

}  // namespace figures
