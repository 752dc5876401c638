#include "tools/ipfix_writer.h"

#include <array>

#include "tools/template_set.h"

namespace ipfix {
namespace {

// In the order WriteRecord writes them; the lengths add up to kRecordSize.
constexpr std::array<nf5::TemplateField, 18> kFields = {{
    {8, 4},    // sourceIPv4Address
    {12, 4},   // destinationIPv4Address
    {15, 4},   // ipNextHopIPv4Address
    {10, 4},   // ingressInterface
    {14, 4},   // egressInterface
    {2, 8},    // packetDeltaCount
    {1, 8},    // octetDeltaCount
    {152, 8},  // flowStartMilliseconds
    {153, 8},  // flowEndMilliseconds
    {7, 2},    // sourceTransportPort
    {11, 2},   // destinationTransportPort
    {6, 2},    // tcpControlBits
    {4, 1},    // protocolIdentifier
    {5, 1},    // ipClassOfService
    {16, 4},   // bgpSourceAsNumber
    {17, 4},   // bgpDestinationAsNumber
    {9, 1},    // sourceIPv4PrefixLength
    {13, 1},   // destinationIPv4PrefixLength
}};

static_assert(nf5::RecordBytes(kFields) == kRecordSize);

constexpr std::uint16_t kVersion = 10;
constexpr std::uint16_t kTemplateSetId = 2;

void WriteRecord(nf5::BigEndianStore w, const nf5::FlowRecord& r, std::uint64_t boot_time_ms) {
  w.Address(r.srcaddr);
  w.Address(r.dstaddr);
  w.Address(r.nexthop);
  w.U32(r.input);
  w.U32(r.output);
  w.U64(r.dPkts);
  w.U64(r.dOctets);
  w.U64(boot_time_ms + r.First);
  w.U64(boot_time_ms + r.Last);
  w.U16(r.srcport);
  w.U16(r.dstport);
  w.U16(r.tcp_flags);
  w.U8(r.prot);
  w.U8(r.tos);
  w.U32(r.src_as);
  w.U32(r.dst_as);
  w.U8(r.src_mask);
  w.U8(r.dst_mask);
}

}  // namespace

std::vector<std::uint8_t> EncodeIpfixMessage(const Header& header, bool with_template,
                                             std::span<const nf5::FlowRecord> records,
                                             std::uint64_t boot_time_ms) {
  std::vector<std::uint8_t> out;
  EncodeIpfixMessageInto(out, header, with_template, records, boot_time_ms);
  return out;
}

void EncodeIpfixMessageInto(std::vector<std::uint8_t>& out, const Header& header,
                            bool with_template, std::span<const nf5::FlowRecord> records,
                            std::uint64_t boot_time_ms) {
  out.clear();
  out.reserve(kHeaderSize + kTemplateSetSize + 4 + kRecordSize * records.size());
  nf5::BigEndianWriter w(out);
  w.U16(kVersion);
  w.U16(0);  // the message length, once known
  w.U32(header.export_time);
  w.U32(header.sequence);
  w.U32(header.observation_domain);
  if (with_template) {
    nf5::WriteTemplateSet(w, kTemplateSetId, kTemplateId, kFields);
  }
  if (!records.empty()) {
    nf5::WriteDataSet(w, kTemplateId, false, [&] {
      for (const nf5::FlowRecord& record : records) {
        WriteRecord(w.Room(kRecordSize), record, boot_time_ms);
      }
    });
  }
  w.Patch16(2, static_cast<std::uint16_t>(w.Size()));
}

}  // namespace ipfix
