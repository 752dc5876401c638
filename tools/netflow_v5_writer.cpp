#include "tools/netflow_v5_writer.h"

#include "tools/big_endian_writer.h"
#include "tools/v5_record_fields.h"

namespace nf5 {
namespace {

void WriteHeader(BigEndianWriter& w, const Header& h, std::size_t record_count) {
  w.U16(h.version);
  w.U16(h.count.value_or(static_cast<std::uint16_t>(record_count)));
  w.U32(h.SysUptime);
  w.U32(h.unix_secs);
  w.U32(h.unix_nsecs);
  w.U32(h.flow_sequence);
  w.U8(h.engine_type);
  w.U8(h.engine_id);
  w.U16(h.sampling_interval);
}

}  // namespace

std::vector<std::uint8_t> EncodeDatagram(const Header& header,
                                         std::span<const FlowRecord> records) {
  std::vector<std::uint8_t> out;
  EncodeDatagramInto(out, header, records);
  return out;
}

void EncodeDatagramInto(std::vector<std::uint8_t>& out, const Header& header,
                        std::span<const FlowRecord> records) {
  out.clear();
  out.reserve(kHeaderSize + kRecordSize * records.size());
  BigEndianWriter w(out);
  WriteHeader(w, header, records.size());
  for (const FlowRecord& r : records) {
    StoreRecordFields(w.Room(kRecordSize), r, RecordPads::kV5);
  }
}

}  // namespace nf5
