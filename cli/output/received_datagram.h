#pragma once

#include <cstdint>
#include <span>

#include "netflow/model/exporter_address.h"

namespace cli {

// One UDP datagram as a command sees it, received live or read from a capture, handed on
// unchanged. The bytes are valid only during the call that hands it over.
struct ReceivedDatagram {
  std::span<const std::uint8_t> bytes;
  netflow::ExporterAddress sender;
  std::int64_t receive_time_ns = 0;  // UTC, nanoseconds since 1970
};

}  // namespace cli
