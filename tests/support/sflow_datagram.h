#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// One flow sample: its counters and a raw packet header record of the sampled packet's first
// bytes (none when `header` is empty).
struct SflowFlowSampleDef {
  bool expanded = false;
  std::uint32_t sequence = 1;
  std::uint32_t source_index = 3;
  std::uint32_t sampling_rate = 1000;
  std::uint32_t sample_pool = 5000;
  std::uint32_t drops = 0;
  std::uint32_t input = 3;
  std::uint32_t output = 4;
  std::uint32_t header_protocol = 1;  // Ethernet
  std::uint32_t frame_length = 0;
  Bytes header;
};

// Builds sFlow version 5 datagrams sample by sample as the published format lays them out, in
// XDR: 32-bit big-endian words, opaque bytes padded to four.
class SflowDatagram {
 public:
  static SflowDatagram V4Agent(std::array<std::uint8_t, 4> agent, std::uint32_t sequence = 1);
  static SflowDatagram V6Agent(const std::array<std::uint8_t, 16>& agent,
                               std::uint32_t sequence = 1);

  SflowDatagram& FlowSample(const SflowFlowSampleDef& sample);
  // A counter sample of one generic interface counters record (all zero).
  SflowDatagram& CounterSample(bool expanded = false);
  // Any sample, its length written from the body unless `length` is given.
  SflowDatagram& Sample(std::uint32_t format, const Bytes& body,
                        std::optional<std::uint32_t> length = std::nullopt);
  SflowDatagram& SampleCount(std::uint32_t count);

  Bytes Build() const;

 private:
  SflowDatagram() = default;

  Bytes header_;  // after the sample count's place
  Bytes samples_;
  std::uint32_t sample_count_ = 0;
  std::optional<std::uint32_t> stated_count_;
};

}  // namespace test_support
