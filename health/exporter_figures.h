#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>

#include "health/exporter_address.h"
#include "health/exporter_state.h"
#include "health/figures_snapshot.h"

namespace health {

// Per-exporter health figures of a NetFlow v5, v9 or IPFIX stream, judged from export headers.
// Feed runs on the listener thread, Snapshot on any other; a short lock guards the state.
// Memory grows with exporters and their sequence counters only, both capped.
class ExporterFigures {
 public:
  static constexpr std::size_t kDefaultExporterLimit = 4096;

  explicit ExporterFigures(std::size_t exporter_limit = kDefaultExporterLimit)
      : exporter_limit_(exporter_limit) {}

  // One received datagram. receive_ns: nanoseconds since 1970 UTC. decoded_records: the data
  // records a decoder found in it, where one ran; IPFIX records and loss need it.
  void Feed(const ExporterAddress& sender, std::span<const std::uint8_t> datagram,
            std::int64_t receive_ns, std::optional<std::uint32_t> decoded_records = std::nullopt);

  // Rates and ages as of now_ns.
  FiguresSnapshot Snapshot(std::int64_t now_ns) const;

 private:
  std::size_t exporter_limit_ = kDefaultExporterLimit;
  mutable std::mutex mutex_;
  std::unordered_map<ExporterAddress, ExporterState, ExporterAddressHash, SameExporterAddress>
      exporters_;
  OtherExporters others_;
};

}  // namespace health
