#pragma once

#include <string>
#include <string_view>

#include "figures/figures_snapshot.h"

namespace figures {

// The figures in the Prometheus text exposition format, version 0.0.4: HELP and TYPE lines per
// family, counters named ..._total, per-exporter series labelled exporter="ADDRESS" and, where a
// figure belongs to one export version, version="5"|"9"|"10". Times are in seconds;
// ambrel_exporter_last_seen_seconds is a Unix time, so `time() - that > 300` finds exporters
// silent for five minutes.
std::string RenderPrometheus(const FiguresSnapshot& snapshot, const SocketCounts& socket);

// A label value with backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);

}  // namespace figures
