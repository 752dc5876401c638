#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cli {

// One UDP datagram as a command sees it, received live or read from a capture. The views are
// valid only during the call that hands it over.
struct ReceivedDatagram {
  std::span<const std::uint8_t> bytes;
  std::string_view peer;  // sender's address as text
  std::uint16_t peer_port = 0;
  std::int64_t receive_time_ns = 0;  // UTC, nanoseconds since 1970
};

}  // namespace cli
