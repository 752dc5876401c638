/*
 * Turns sFlow flow samples into flow records and passes them to a sink. SflowRecords takes the
 * header first, which fills the shared export context, and then each sample, which SflowFlowRecord
 * lays out in its own byte buffer with the record's fields pointing into it. Buffer, record and
 * context are reused from sample to sample, so a sink has to take what it needs during the call.
 */
#include "netflow/sflow/sflow_flow_record.h"

#include <algorithm>

#include "netflow/model/information_elements.h"

namespace netflow {
namespace {

constexpr std::uint16_t kSourceIpv6 = 27;
constexpr std::uint16_t kDestinationIpv6 = 28;

}  // namespace

// Stores the value with its highest byte first, as NetFlow fields are on the wire: 443 in 2 bytes
// is 01 BB. The buffer's end is not checked. A full IPv6 sample takes 32 + 1 + 4 + 8 + 8 + 12 = 65
// of the 96 bytes, and a field added to Fill has to fit in the rest.
std::span<const std::uint8_t> SflowFlowRecord::Put(std::uint64_t value, std::size_t size) {
  const std::size_t start = used_;
  for (std::size_t i = size; i-- > 0; value >>= 8) {
    bytes_[start + i] = static_cast<std::uint8_t>(value & 0xFF);
  }
  used_ += size;
  return std::span<const std::uint8_t>(bytes_).subspan(start, size);
}

void SflowFlowRecord::Add(FlowRecord& record, std::uint16_t id,
                          std::span<const std::uint8_t> bytes) {
  record.fields.push_back(
      FlowField{.id = id, .enterprise = 0, .info = FindIanaElement(id), .bytes = bytes});
}

void SflowFlowRecord::AddAddress(FlowRecord& record, const std::optional<IpAddress>& address,
                                 std::uint16_t v4, std::uint16_t v6) {
  if (!address) {
    return;
  }
  const std::size_t size = address->is_ipv6 ? 16 : 4;
  const std::size_t start = used_;
  std::copy_n(address->bytes.begin(), size, bytes_.begin() + static_cast<std::ptrdiff_t>(start));
  used_ += size;
  Add(record, address->is_ipv6 ? v6 : v4,
      std::span<const std::uint8_t>(bytes_).subspan(start, size));
}

void SflowFlowRecord::Fill(const SflowFlowSample& sample, FlowRecord& record) {
  used_ = 0;
  record.fields.clear();
  record.template_id = 0;
  // A rate of 0 breaks the format; the sample then stands for itself alone.
  const std::uint64_t rate = sample.sampling_rate != 0 ? sample.sampling_rate : 1;
  if (const auto& packet = sample.packet) {
    AddAddress(record, packet->source, ie::kSourceIPv4Address, kSourceIpv6);
    AddAddress(record, packet->destination, ie::kDestinationIPv4Address, kDestinationIpv6);
    if (packet->protocol) {
      Add(record, ie::kProtocolIdentifier, Put(*packet->protocol, 1));
    }
    if (packet->source_port && packet->destination_port) {
      Add(record, ie::kSourceTransportPort, Put(*packet->source_port, 2));
      Add(record, ie::kDestinationTransportPort, Put(*packet->destination_port, 2));
    }
    // The rate is 64 bits wide, so the product is too and cannot overflow: 1500 bytes at 1 in 1000
    // count as 1500000.
    Add(record, ie::kOctetDeltaCount, Put(packet->frame_length * rate, 8));
  }
  Add(record, ie::kPacketDeltaCount, Put(rate, 8));
  // The rate as the sample states it, so a 0 still shows here although the packet count says 1.
  Add(record, ie::kSamplingInterval, Put(sample.sampling_rate, 4));
  Add(record, ie::kIngressInterface, Put(sample.input, 4));
  Add(record, ie::kEgressInterface, Put(sample.output, 4));
}

}  // namespace netflow

namespace netflow {

void SflowRecords::OnHeader(const SflowHeader& header) {
  samples_ = header.samples;
  context_.sys_uptime_ms = header.uptime_ms;
  context_.domain = header.sub_agent;
}

void SflowRecords::OnFlowSample(const SflowFlowSample& sample) {
  // Counting and noting the rate come before the sink is asked, so both are kept when it wants no
  // records. A rate of 0 does not replace an earlier one.
  ++flow_samples_;
  if (sample.sampling_rate != 0) {
    sampling_rate_ = sample.sampling_rate;
  }
  if (!sink_.WantsRecords(context_.version)) {
    return;
  }
  record_.context = &context_;
  fields_.Fill(sample, record_);
  sink_.OnFlowRecord(record_);
}

}  // namespace netflow
