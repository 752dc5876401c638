#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace netflow {

// What the decoder learned of one exporter (address and port).
struct ExporterFigures {
  std::uint64_t datagrams = 0;
  std::uint64_t records = 0;          // flow records decoded
  std::uint64_t options_records = 0;  // options data records read into the figures below
  std::uint64_t malformed_datagrams = 0;
  std::uint64_t unsupported_datagrams = 0;  // a version other than 5, 9 and 10, nor sFlow v5
  std::uint64_t sflow_datagrams = 0;
  std::uint64_t counter_samples = 0;  // sFlow counter samples, counted only
  std::size_t templates_known = 0;
  std::size_t waiting_sets = 0;  // data sets held for a template not yet received
  std::uint64_t waiting_sets_expired = 0;
  std::uint64_t waiting_sets_evicted = 0;
  // From options data (v5: from the header; sFlow: its flow samples), as last reported.
  std::optional<std::uint64_t> sampling_interval;  // 1 packet in N
  std::optional<std::uint64_t> sampling_algorithm;
  std::optional<std::uint64_t> system_init_ms;  // IPFIX systemInitTimeMilliseconds
};

}  // namespace netflow
