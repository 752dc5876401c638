#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "netflow/wire/byte_order.h"

// The NetFlow version 5 export datagram: a 24-byte header, then `count` 48-byte flow records.
// Every field is unsigned and big-endian. The records document the layout byte for byte; a field
// is read by a load at its offsetof() from the received bytes, never through a cast pointer.
namespace netflow {

struct TNetflowV5Header {
  std::array<std::uint8_t, 2> version;
  std::array<std::uint8_t, 2> count;
  std::array<std::uint8_t, 4> SysUptime;
  std::array<std::uint8_t, 4> unix_secs;
  std::array<std::uint8_t, 4> unix_nsecs;
  std::array<std::uint8_t, 4> flow_sequence;
  std::array<std::uint8_t, 1> engine_type;
  std::array<std::uint8_t, 1> engine_id;
  std::array<std::uint8_t, 2> sampling_interval;
};

struct TNetflowV5Record {
  std::array<std::uint8_t, 4> srcaddr;
  std::array<std::uint8_t, 4> dstaddr;
  std::array<std::uint8_t, 4> nexthop;
  std::array<std::uint8_t, 2> input;
  std::array<std::uint8_t, 2> output;
  std::array<std::uint8_t, 4> dPkts;
  std::array<std::uint8_t, 4> dOctets;
  std::array<std::uint8_t, 4> First;
  std::array<std::uint8_t, 4> Last;
  std::array<std::uint8_t, 2> srcport;
  std::array<std::uint8_t, 2> dstport;
  std::array<std::uint8_t, 1> pad1;
  std::array<std::uint8_t, 1> tcp_flags;
  std::array<std::uint8_t, 1> prot;
  std::array<std::uint8_t, 1> tos;
  std::array<std::uint8_t, 2> src_as;
  std::array<std::uint8_t, 2> dst_as;
  std::array<std::uint8_t, 1> src_mask;
  std::array<std::uint8_t, 1> dst_mask;
  std::array<std::uint8_t, 2> pad2;
};

inline constexpr std::size_t kHeaderSize = sizeof(TNetflowV5Header);
inline constexpr std::size_t kRecordSize = sizeof(TNetflowV5Record);

// Byte offset of record i in the datagram.
constexpr std::size_t RecordOffset(std::size_t i) {
  return kHeaderSize + kRecordSize * i;
}

// The number of records whose 48 bytes the datagram holds completely.
constexpr std::size_t CompleteRecordCount(std::size_t datagram_size) {
  return datagram_size < kHeaderSize ? 0 : (datagram_size - kHeaderSize) / kRecordSize;
}

// What a flow line shows of one record. The addresses stay as loaded from the wire (first octet
// in the least significant byte), ready for IPToStr; the other fields are values.
struct FlowRecordFields {
  std::uint32_t srcaddr = 0;
  std::uint32_t dstaddr = 0;
  std::uint32_t dOctets = 0;
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
  std::uint16_t srcport = 0;
  std::uint16_t dstport = 0;
};

// Of one record's 48 bytes, which the span's extent guarantees are all there.
FlowRecordFields ReadFlowRecordFields(std::span<const std::uint8_t, kRecordSize> record);
// The record's Last: when its flow's last packet was seen, in the exporter's uptime. Inline: the
// decoder reads it of every record for the export delay.
inline std::uint32_t ReadLast(std::span<const std::uint8_t, kRecordSize> record) {
  return Swap32(LoadWire<std::uint32_t>(record, offsetof(TNetflowV5Record, Last)));
}

}  // namespace netflow
