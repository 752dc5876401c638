/*
 * Pins the NetFlow v5 structs to their wire layout at compile time and reads from one record the
 * fields a flow line shows. The structs are not laid over the bytes: their offsetof values serve
 * as load positions, so a member moved or resized stops the build instead of shifting what is
 * read.
 */
#include "netflow/v5/netflow_v5.h"

#include "netflow/wire/byte_order.h"

namespace netflow {
namespace {

// The layout is the wire format: widths, order and no gaps, checked here once.
static_assert(alignof(TNetflowV5Header) == 1 && alignof(TNetflowV5Record) == 1);
// 2 + 2 + 4 * 4 + 1 + 1 + 2 bytes. RecordOffset counts from this size, so record 1 starts at 24 +
// 48 = 72.
static_assert(sizeof(TNetflowV5Header) == 24);
static_assert(offsetof(TNetflowV5Header, version) == 0);
static_assert(offsetof(TNetflowV5Header, count) == 2);
static_assert(offsetof(TNetflowV5Header, SysUptime) == 4);
static_assert(offsetof(TNetflowV5Header, unix_secs) == 8);
static_assert(offsetof(TNetflowV5Header, unix_nsecs) == 12);
static_assert(offsetof(TNetflowV5Header, flow_sequence) == 16);
static_assert(offsetof(TNetflowV5Header, engine_type) == 20);
static_assert(offsetof(TNetflowV5Header, engine_id) == 21);
static_assert(offsetof(TNetflowV5Header, sampling_interval) == 22);

// CompleteRecordCount divides by this size: a datagram of 1464 bytes gives (1464 - 24) / 48 = 30
// records.
static_assert(sizeof(TNetflowV5Record) == 48);
static_assert(offsetof(TNetflowV5Record, srcaddr) == 0);
static_assert(offsetof(TNetflowV5Record, dstaddr) == 4);
static_assert(offsetof(TNetflowV5Record, nexthop) == 8);
static_assert(offsetof(TNetflowV5Record, input) == 12);
static_assert(offsetof(TNetflowV5Record, output) == 14);
static_assert(offsetof(TNetflowV5Record, dPkts) == 16);
static_assert(offsetof(TNetflowV5Record, dOctets) == 20);
static_assert(offsetof(TNetflowV5Record, First) == 24);
static_assert(offsetof(TNetflowV5Record, Last) == 28);
static_assert(offsetof(TNetflowV5Record, srcport) == 32);
static_assert(offsetof(TNetflowV5Record, dstport) == 34);
static_assert(offsetof(TNetflowV5Record, pad1) == 36);
static_assert(offsetof(TNetflowV5Record, tcp_flags) == 37);
static_assert(offsetof(TNetflowV5Record, prot) == 38);
static_assert(offsetof(TNetflowV5Record, tos) == 39);
static_assert(offsetof(TNetflowV5Record, src_as) == 40);
static_assert(offsetof(TNetflowV5Record, dst_as) == 42);
static_assert(offsetof(TNetflowV5Record, src_mask) == 44);
static_assert(offsetof(TNetflowV5Record, dst_mask) == 45);
static_assert(offsetof(TNetflowV5Record, pad2) == 46);

}  // namespace

FlowRecordFields ReadFlowRecordFields(std::span<const std::uint8_t, kRecordSize> record) {
  const auto load16 = [record](std::size_t offset) {
    return LoadWire<std::uint16_t>(record, offset);
  };
  const auto load32 = [record](std::size_t offset) {
    return LoadWire<std::uint32_t>(record, offset);
  };
  return FlowRecordFields{
      .srcaddr = load32(offsetof(TNetflowV5Record, srcaddr)),
      .dstaddr = load32(offsetof(TNetflowV5Record, dstaddr)),
      .dOctets = Swap32(load32(offsetof(TNetflowV5Record, dOctets))),
      .First = Swap32(load32(offsetof(TNetflowV5Record, First))),
      .Last = Swap32(load32(offsetof(TNetflowV5Record, Last))),
      .srcport = Swap16(load16(offsetof(TNetflowV5Record, srcport))),
      .dstport = Swap16(load16(offsetof(TNetflowV5Record, dstport))),
  };
}

}  // namespace netflow
