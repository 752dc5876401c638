#pragma once

#include <span>
#include <string>

#include "cli/forward/datagram_forwarder.h"

namespace cli {

// The --stats table of the copies: a row per destination, with the exporters it takes and the
// source address its copies carry.
std::string ForwardTableText(std::span<const ForwardFigures> figures, bool keep_source);

// The same counts for Prometheus: ambrel_forwarded_datagrams_total and
// ambrel_forward_failed_datagrams_total, labelled destination="ADDRESS:PORT" and from="PREFIX"
// ("" for every exporter).
std::string ForwardPrometheusText(std::span<const ForwardFigures> figures);

// A line for each destination some copies failed to reach, for the end of a listen.
std::string ForwardFailureText(std::span<const ForwardFigures> figures);

}  // namespace cli
