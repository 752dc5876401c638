/*
 * Turns the start of a datagram into an ExportHeader or the reason it is not one. ReadExportHeader
 * tests for sFlow first, then picks a reader by the 16-bit version field. Each reader loads fields
 * at offsets its format fixes and leaves those the format lacks at their defaults. Only the v5
 * reader goes on into the records, to work out the export delay.
 */
#include "figures/export_header.h"

#include <algorithm>
#include <cstddef>

#include "figures/time_units.h"
#include "netflow/byte_order.h"
#include "netflow/padding.h"
#include "netflow/sflow_datagram.h"
#include "netflow/wire_load.h"

namespace figures {
namespace {

constexpr std::size_t kV5HeaderSize = 24;
constexpr std::size_t kV5RecordSize = 48;
// The first record's Last is at byte 24 + 28 = 52, the second's at 100.
constexpr std::size_t kV5LastOffset = 28;  // of Last within a record
constexpr std::size_t kV9HeaderSize = 20;
constexpr std::size_t kIpfixHeaderSize = 16;
// The newest record ends closest before SysUptime; differences wrap with the 32-bit uptime.
std::optional<std::int32_t> V5ExportDelay(std::span<const std::uint8_t> datagram,
                                          std::uint32_t uptime, std::size_t count) {
  // Stays empty when count is 0, so a datagram without records reports no delay.
  std::optional<std::int32_t> delay;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t last =
        netflow::LoadBig32(datagram, kV5HeaderSize + kV5RecordSize * i + kV5LastOffset);
    // Unsigned subtraction survives the wrap and the cast restores the sign: uptime 5 with last
    // 0xFFFFFFFB gives 10, uptime 5 with last 15 gives -10.
    const auto this_delay = static_cast<std::int32_t>(uptime - last);
    delay = delay ? std::min(*delay, this_delay) : this_delay;
  }
  return delay;
}

std::variant<ExportHeader, Malformation> ReadV5(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < kV5HeaderSize) {
    return Malformation::kTooShort;
  }
  const std::uint16_t count = netflow::LoadBig16(datagram, 2);
  // The exact match is what lets V5ExportDelay load from each record without a check of its own: 2
  // records need 24 + 96 = 120 bytes.
  if (datagram.size() != kV5HeaderSize + kV5RecordSize * count) {
    return Malformation::kLengthMismatch;
  }
  ExportHeader header;
  header.version = ExportVersion::kV5;
  header.header_records = count;
  header.uptime_ms = netflow::LoadBig32(datagram, 4);
  const std::uint32_t nanos = netflow::LoadBig32(datagram, 12);
  // A residual of a second or more is not one: the whole seconds still hold.
  header.export_time_ns = std::int64_t{netflow::LoadBig32(datagram, 8)} * kNanosPerSecond +
                          (nanos < kNanosPerSecond ? nanos : 0);
  header.sequence = netflow::LoadBig32(datagram, 16);
  // Engine type 1 with id 2 gives 258.
  header.stream_id = std::uint32_t{datagram[20]} << 8 | datagram[21];
  header.v5_sampling = netflow::LoadBig16(datagram, 22);
  header.v5_export_delay_ms = V5ExportDelay(datagram, *header.uptime_ms, count);
  return header;
}

std::variant<ExportHeader, Malformation> ReadV9(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < kV9HeaderSize) {
    return Malformation::kTooShort;
  }
  ExportHeader header;
  header.version = ExportVersion::kV9;
  // Taken as stated: the count is not compared with the bytes that follow.
  header.header_records = netflow::LoadBig16(datagram, 2);
  header.uptime_ms = netflow::LoadBig32(datagram, 4);
  header.export_time_ns = std::int64_t{netflow::LoadBig32(datagram, 8)} * kNanosPerSecond;
  header.sequence = netflow::LoadBig32(datagram, 12);
  header.stream_id = netflow::LoadBig32(datagram, 16);
  return header;
}

std::variant<ExportHeader, Malformation> ReadIpfix(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < kIpfixHeaderSize) {
    return Malformation::kTooShort;
  }
  // A message padded with zeros to a fixed datagram size is the message it states.
  const std::size_t length = netflow::LoadBig16(datagram, 2);
  // The order matters: subspan needs a length within the datagram, so the padding test comes last.
  // A stated 40 in a 64-byte datagram passes if the other 24 bytes are padding.
  if (length < kIpfixHeaderSize || length > datagram.size() ||
      !netflow::IsPadding(datagram.subspan(length))) {
    return Malformation::kLengthMismatch;
  }
  ExportHeader header;
  header.version = ExportVersion::kIpfix;
  header.export_time_ns = std::int64_t{netflow::LoadBig32(datagram, 4)} * kNanosPerSecond;
  header.sequence = netflow::LoadBig32(datagram, 8);
  header.stream_id = netflow::LoadBig32(datagram, 12);
  return header;
}

// Version 5 in 32 bits, the agent's address type and address, sub-agent, sequence, uptime and
// sample count.
std::variant<ExportHeader, Malformation> ReadSflow(std::span<const std::uint8_t> datagram) {
  // With a 16-byte address the fields start at 24 and the datagram needs 40 bytes; with a 4-byte
  // one, 12 and 28.
  const std::size_t address_bytes = netflow::LoadBig32(datagram, 4) == 2 ? 16 : 4;
  const std::size_t fields = 8 + address_bytes;
  if (datagram.size() < fields + 16) {
    return Malformation::kTooShort;
  }
  ExportHeader header;
  header.version = ExportVersion::kSflow5;
  header.stream_id = netflow::LoadBig32(datagram, fields);
  header.sequence = netflow::LoadBig32(datagram, fields + 4);
  header.uptime_ms = netflow::LoadBig32(datagram, fields + 8);
  header.header_records = netflow::LoadBig32(datagram, fields + 12);
  return header;
}

}  // namespace

std::variant<ExportHeader, Malformation> ReadExportHeader(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < 2) {
    return Malformation::kTooShort;
  }
  // Has to come before the switch: sFlow's version is 32 bits wide, so its first 16 bits are 0 and
  // would end up as an unknown version.
  if (netflow::LooksLikeSflowV5(datagram)) {
    return ReadSflow(datagram);
  }
  switch (netflow::LoadBig16(datagram, 0)) {
    case 5:
      return ReadV5(datagram);
    case 9:
      return ReadV9(datagram);
    case 10:
      return ReadIpfix(datagram);
    default:
      return Malformation::kUnknownVersion;
  }
}

}  // namespace figures
