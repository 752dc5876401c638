#pragma once

#include <span>
#include <string>

#include "netflow/flow_decoder.h"

namespace cli {

// The data sets held for a template not yet seen, one line each:
// "waiting: 3 sets (1200 bytes) for v9 template 256 of 192.0.2.7:2055 domain 0"; empty when
// none wait.
std::string WaitingSetsText(std::span<const netflow::WaitingEntry> waiting);

}  // namespace cli
