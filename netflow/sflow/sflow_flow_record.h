#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "netflow/model/flow_record.h"
#include "netflow/sflow/sflow_datagram.h"

namespace netflow {

// Lays out an sFlow flow sample as a flow record of IANA elements, so every output reads it as it
// reads NetFlow: addresses, protocol and ports of the sampled packet; its frame length times the
// sampling rate as octets, the rate as packets and as samplingInterval; the interfaces.
class SflowFlowRecord {
 public:
  // `record` keeps pointing into this object's bytes: valid until the next Fill.
  void Fill(const SflowFlowSample& sample, FlowRecord& record);

 private:
  std::span<const std::uint8_t> Put(std::uint64_t value, std::size_t size);
  void Add(FlowRecord& record, std::uint16_t id, std::span<const std::uint8_t> bytes);
  void AddAddress(FlowRecord& record, const std::optional<IpAddress>& address, std::uint16_t v4,
                  std::uint16_t v6);

  std::array<std::uint8_t, 96> bytes_{};
  std::size_t used_ = 0;
};

}  // namespace netflow

namespace netflow {

// Hands each flow sample of an sFlow datagram to a sink as a flow record, and counts the samples.
class SflowRecords : public SflowSampleHandler {
 public:
  SflowRecords(ExportContext& context, FlowRecordSink& sink, FlowRecord& record)
      : context_(context), sink_(sink), record_(record) {}

  void OnHeader(const SflowHeader& header) override;
  void OnFlowSample(const SflowFlowSample& sample) override;
  void OnCounterSample() override { ++counter_samples_; }

  std::optional<std::uint32_t> samples() const { return samples_; }  // as the header states
  std::size_t flow_samples() const { return flow_samples_; }
  std::size_t counter_samples() const { return counter_samples_; }
  std::optional<std::uint32_t> sampling_rate() const { return sampling_rate_; }

 private:
  ExportContext& context_;
  FlowRecordSink& sink_;
  FlowRecord& record_;
  SflowFlowRecord fields_;
  std::optional<std::uint32_t> samples_;
  std::size_t flow_samples_ = 0;
  std::size_t counter_samples_ = 0;
  std::optional<std::uint32_t> sampling_rate_;
};

}  // namespace netflow
