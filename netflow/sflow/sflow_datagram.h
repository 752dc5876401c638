#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "netflow/model/exporter_address.h"

// sFlow version 5 datagrams: the header, flow samples (compact and expanded) with their raw
// packet header records, and counter samples, which are only counted.
namespace netflow {

struct SflowHeader {
  IpAddress agent;
  std::uint32_t sub_agent = 0;
  std::uint32_t sequence = 0;
  std::uint32_t uptime_ms = 0;
  std::uint32_t samples = 0;  // as the header states
};

// What the first bytes of a sampled packet say; the rest of the packet was not sampled.
struct SampledPacket {
  std::uint32_t frame_length = 0;  // of the whole packet on the wire
  std::optional<IpAddress> source;
  std::optional<IpAddress> destination;
  std::optional<std::uint8_t> protocol;
  std::optional<std::uint16_t> source_port;  // TCP and UDP
  std::optional<std::uint16_t> destination_port;
};

struct SflowFlowSample {
  std::uint32_t sequence = 0;
  std::uint32_t sampling_rate = 0;  // 1 packet in N
  std::uint32_t sample_pool = 0;
  std::uint32_t drops = 0;
  std::uint32_t input = 0;              // interface index, or 0
  std::uint32_t output = 0;             // interface index, or 0 (also when several or discarded)
  std::optional<SampledPacket> packet;  // from the raw packet header record, if any
};

class SflowSampleHandler {
 public:
  virtual ~SflowSampleHandler() = default;
  virtual void OnHeader(const SflowHeader& header) = 0;
  virtual void OnFlowSample(const SflowFlowSample& sample) = 0;
  virtual void OnCounterSample() = 0;
};

// True when the datagram starts as an sFlow v5 datagram: version 5 in 32 bits, agent address
// type IPv4 or IPv6. NetFlow datagrams never start with two zero bytes.
bool LooksLikeSflowV5(std::span<const std::uint8_t> datagram);

// Hands over the header, then each sample in order; samples of other formats and records other
// than the raw packet header are skipped by their lengths, zero bytes after the last sample are
// padding. Throws MalformedDatagram where a length runs past what holds it, or on other bytes
// after the last sample; what was handed over before stays.
SflowHeader ReadSflowDatagram(std::span<const std::uint8_t> datagram, SflowSampleHandler& handler);

}  // namespace netflow
