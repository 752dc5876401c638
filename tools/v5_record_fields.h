#pragma once

#include "tools/big_endian_writer.h"
#include "tools/netflow_v5_writer.h"

namespace nf5 {

// Whether the v5 record's two pad fields (after dstport, and at the end) are written: a v5
// record has them (48 bytes), the v9 writer's template leaves them out (45 bytes).
enum class RecordPads { kV5, kNone };

// The 18 fields of a record in the v5 order, into room already made for them.
inline void StoreRecordFields(BigEndianStore w, const FlowRecord& r, RecordPads pads) {
  const bool padded = pads == RecordPads::kV5;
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
  if (padded) {
    w.U8(0);  // pad1
  }
  w.U8(r.tcp_flags);
  w.U8(r.prot);
  w.U8(r.tos);
  w.U16(r.src_as);
  w.U16(r.dst_as);
  w.U8(r.src_mask);
  w.U8(r.dst_mask);
  if (padded) {
    w.U16(0);  // pad2
  }
}

}  // namespace nf5
