#pragma once

#include <cstdint>
#include <span>

#include "netflow/model/exporter_address.h"

namespace capture {

// One UDP datagram as it was received: on a bound socket, watched through a packet socket, or
// read from a capture file. Made once where it is received and handed on unchanged; the bytes are
// valid only during the call that hands it over.
struct ReceivedDatagram {
  std::span<const std::uint8_t> bytes;
  netflow::ExporterAddress sender;
  // UTC, nanoseconds since 1970: the kernel's (or the capture's) time of arrival where there is
  // one, otherwise the clock read once right after the receive.
  std::int64_t receive_time_ns = 0;
};

}  // namespace capture
