#include "tools/netflow_v5_writer.h"

#include "tools/big_endian_writer.h"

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

void WriteRecord(BigEndianStore w, const FlowRecord& r) {
  w.Address(r.srcaddr);
  w.Address(r.dstaddr);
  w.Address(r.nexthop);
  w.U16(r.input);
  w.U16(r.output);
  w.U32(r.dPkts);
  w.U32(r.dOctets);
  w.U32(r.First);
  w.U32(r.Last);
  w.U16(r.srcport);
  w.U16(r.dstport);
  w.U8(0);  // pad1
  w.U8(r.tcp_flags);
  w.U8(r.prot);
  w.U8(r.tos);
  w.U16(r.src_as);
  w.U16(r.dst_as);
  w.U8(r.src_mask);
  w.U8(r.dst_mask);
  w.U16(0);  // pad2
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
    WriteRecord(w.Room(kRecordSize), r);
  }
}

}  // namespace nf5
