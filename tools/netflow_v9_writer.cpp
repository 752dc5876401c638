#include "tools/netflow_v9_writer.h"

#include <array>

#include "tools/template_set.h"
#include "tools/v5_record_fields.h"

namespace nf9 {
namespace {

// In the order StoreRecordFields writes them; the lengths add up to kRecordSize.
constexpr std::array<nf5::TemplateField, 18> kFields = {{
    {8, 4},   // IPV4_SRC_ADDR
    {12, 4},  // IPV4_DST_ADDR
    {15, 4},  // IPV4_NEXT_HOP
    {10, 2},  // INPUT_SNMP
    {14, 2},  // OUTPUT_SNMP
    {2, 4},   // IN_PKTS
    {1, 4},   // IN_BYTES
    {22, 4},  // FIRST_SWITCHED
    {21, 4},  // LAST_SWITCHED
    {7, 2},   // L4_SRC_PORT
    {11, 2},  // L4_DST_PORT
    {6, 1},   // TCP_FLAGS
    {4, 1},   // PROTOCOL
    {5, 1},   // SRC_TOS
    {16, 2},  // SRC_AS
    {17, 2},  // DST_AS
    {9, 1},   // SRC_MASK
    {13, 1},  // DST_MASK
}};

static_assert(nf5::RecordBytes(kFields) == kRecordSize);

constexpr std::uint16_t kTemplateFlowSetId = 0;

}  // namespace

std::vector<std::uint8_t> EncodeV9Packet(const Header& header, bool with_template,
                                         std::span<const nf5::FlowRecord> records) {
  std::vector<std::uint8_t> out;
  EncodeV9PacketInto(out, header, with_template, records);
  return out;
}

void EncodeV9PacketInto(std::vector<std::uint8_t>& out, const Header& header, bool with_template,
                        std::span<const nf5::FlowRecord> records) {
  out.clear();
  out.reserve(kHeaderSize + kTemplateFlowSetSize + 4 + kRecordSize * records.size() + 3);
  nf5::BigEndianWriter w(out);
  w.U16(9);
  w.U16(static_cast<std::uint16_t>(records.size() + (with_template ? 1 : 0)));
  w.U32(header.SysUptime);
  w.U32(header.unix_secs);
  w.U32(header.sequence);
  w.U32(header.source_id);
  if (with_template) {
    nf5::WriteTemplateSet(w, kTemplateFlowSetId, kTemplateId, kFields);
  }
  if (!records.empty()) {
    nf5::WriteDataSet(w, kTemplateId, true, [&] {
      for (const nf5::FlowRecord& record : records) {
        nf5::StoreRecordFields(w.Room(kRecordSize), record, nf5::RecordPads::kNone);
      }
    });
  }
}

}  // namespace nf9
