/*
 * Presents a v5 record as a general field list, driven by one constant table that gives each
 * field's element id, offset and length. ReadV5Fields builds the list; RepointV5Fields then reuses
 * it for a further record by moving the byte spans alone. The spans view the caller's record and
 * copy nothing, so its bytes must outlive their use.
 */
#include "netflow/v5/v5_fields.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "netflow/v5/netflow_v5.h"

namespace netflow {
namespace {

struct V5Field {
  std::uint16_t id;
  std::size_t offset;
  std::size_t length;
};

// Takes offset and length from the same struct member, so the two cannot disagree: srcport gives
// offset 32 and length 2.
#define KA_V5_FIELD(element, member)                                              \
  V5Field {                                                                       \
    element, offsetof(TNetflowV5Record, member), sizeof(TNetflowV5Record::member) \
  }

// The order here is the order of the list, and both functions below match entries by index.
constexpr V5Field kV5Fields[] = {
    KA_V5_FIELD(ie::kSourceIPv4Address, srcaddr),
    KA_V5_FIELD(ie::kDestinationIPv4Address, dstaddr),
    KA_V5_FIELD(ie::kIpNextHopIPv4Address, nexthop),
    KA_V5_FIELD(ie::kIngressInterface, input),
    KA_V5_FIELD(ie::kEgressInterface, output),
    KA_V5_FIELD(ie::kPacketDeltaCount, dPkts),
    KA_V5_FIELD(ie::kOctetDeltaCount, dOctets),
    KA_V5_FIELD(ie::kFlowStartSysUpTime, First),
    KA_V5_FIELD(ie::kFlowEndSysUpTime, Last),
    KA_V5_FIELD(ie::kSourceTransportPort, srcport),
    KA_V5_FIELD(ie::kDestinationTransportPort, dstport),
    KA_V5_FIELD(ie::kTcpControlBits, tcp_flags),
    KA_V5_FIELD(ie::kProtocolIdentifier, prot),
    KA_V5_FIELD(ie::kIpClassOfService, tos),
    KA_V5_FIELD(ie::kBgpSourceAsNumber, src_as),
    KA_V5_FIELD(ie::kBgpDestinationAsNumber, dst_as),
    KA_V5_FIELD(ie::kSourceIPv4PrefixLength, src_mask),
    KA_V5_FIELD(ie::kDestinationIPv4PrefixLength, dst_mask),
};

#undef KA_V5_FIELD

}  // namespace

void ReadV5Fields(std::span<const std::uint8_t> record, std::vector<FlowField>& fields) {
  // Looked up once: the table is constant.
  static const auto infos = [] {
    std::array<const ElementInfo*, std::size(kV5Fields)> found{};
    for (std::size_t i = 0; i < found.size(); ++i) {
      found[i] = FindIanaElement(kV5Fields[i].id);
    }
    return found;
  }();
  fields.resize(infos.size());  // filled in place: no capacity check per field
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const V5Field& field = kV5Fields[i];
    fields[i] = FlowField{.id = field.id,
                          .info = infos[i],
                          .bytes = std::span(record.data() + field.offset, field.length)};
  }
}

// Precondition: `fields` holds the table's entries in the table's order, and `record` reaches at
// least through dst_mask at byte 45.
void RepointV5Fields(std::span<const std::uint8_t> record, std::span<FlowField> fields) {
  for (std::size_t i = 0; i < std::size(kV5Fields); ++i) {
    fields[i].bytes = std::span(record.data() + kV5Fields[i].offset, kV5Fields[i].length);
  }
}

}  // namespace netflow
