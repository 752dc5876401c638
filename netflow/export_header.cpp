/*
 * Reads the fixed header of a v5, v9, IPFIX or sFlow v5 datagram into one common form and checks
 * the datagram's length against it. ReadExportHeader takes the version word, tests for sFlow
 * first, then hands the datagram to the reader that matches. A reader with too few bytes for the
 * header leaves it unset; one that finds only a wrong length notes the malformation and still
 * fills the header, so a caller has to look at both. Nothing is kept between calls.
 */
#include "netflow/export_header.h"

#include <cstddef>

#include "netflow/sflow/sflow_datagram.h"
#include "netflow/wire/byte_order.h"
#include "netflow/wire/padding.h"
#include "netflow/wire/set_layout.h"
#include "netflow/wire/wire_load.h"

namespace netflow {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::size_t kV5HeaderSize = 24;
constexpr std::size_t kV5RecordSize = 48;

using Bytes = std::span<const std::uint8_t>;

void ReadV5(Bytes datagram, ExportHeaderRead& read) {
  if (datagram.size() < kV5HeaderSize) {
    read.malformation = Malformation::kTooShort;
    return;
  }
  const std::uint16_t count = LoadBig16(datagram, 2);
  // Count 2 needs 24 + 2 * 48 = 120 bytes. There is no return here: the header itself is complete,
  // and the decoder still hands over the whole records of a datagram with a wrong length.
  if (datagram.size() != kV5HeaderSize + kV5RecordSize * count) {
    read.malformation = Malformation::kLengthMismatch;
  }
  ExportHeader& header = read.header.emplace();
  header.version = ExportVersion::kV5;
  header.header_records = count;
  header.uptime_ms = LoadBig32(datagram, 4);
  header.export_seconds = LoadBig32(datagram, 8);
  const std::uint32_t nanos = LoadBig32(datagram, 12);
  // A residual of a second or more is not one: the whole seconds still hold.
  header.export_time_ns =
      std::int64_t{header.export_seconds} * kNanosPerSecond + (nanos < kNanosPerSecond ? nanos : 0);
  header.sequence = LoadBig32(datagram, 16);
  header.stream_id = std::uint32_t{datagram[20]} << 8 | datagram[21];
  header.message_bytes = datagram.size();
  header.v5_sampling = LoadBig16(datagram, 22);
}

void ReadV9(Bytes datagram, ExportHeaderRead& read) {
  if (datagram.size() < kV9HeaderSize) {
    read.malformation = Malformation::kTooShort;
    return;
  }
  ExportHeader& header = read.header.emplace();
  header.version = ExportVersion::kV9;
  header.header_records = LoadBig16(datagram, 2);
  header.uptime_ms = LoadBig32(datagram, 4);
  header.export_seconds = LoadBig32(datagram, 8);
  header.export_time_ns = std::int64_t{header.export_seconds} * kNanosPerSecond;
  header.sequence = LoadBig32(datagram, 12);
  header.stream_id = LoadBig32(datagram, 16);
  header.message_bytes = datagram.size();
}

void ReadIpfix(Bytes datagram, ExportHeaderRead& read) {
  if (datagram.size() < kIpfixHeaderSize) {
    read.malformation = Malformation::kTooShort;
    return;
  }
  // A message padded with zeros to a fixed datagram size is the message it states.
  const std::size_t length = LoadBig16(datagram, 2);
  // The order matters: subspan needs an offset within the datagram, so the length is compared with
  // its size first. A length of 100 in a datagram of 104 bytes passes only when the last 4 are
  // padding.
  if (length < kIpfixHeaderSize || length > datagram.size() ||
      !IsPadding(datagram.subspan(length))) {
    read.malformation = Malformation::kLengthMismatch;
  }
  ExportHeader& header = read.header.emplace();
  header.version = ExportVersion::kIpfix;
  header.export_seconds = LoadBig32(datagram, 4);
  header.export_time_ns = std::int64_t{header.export_seconds} * kNanosPerSecond;
  header.sequence = LoadBig32(datagram, 8);
  header.stream_id = LoadBig32(datagram, 12);
  // After a length mismatch this may exceed the datagram, so the malformation has to be checked
  // before cutting by it.
  header.message_bytes = length;
}

// Version 5 in 32 bits, the agent's address type and address, sub-agent, sequence, uptime and
// sample count.
void ReadSflow(Bytes datagram, ExportHeaderRead& read) {
  // The address length moves the later fields: with 4 bytes they start at 12 and 28 bytes are
  // needed, with 16 they start at 24 and 40 are needed.
  const std::size_t address_bytes = LoadBig32(datagram, 4) == 2 ? 16 : 4;
  const std::size_t fields = 8 + address_bytes;
  if (datagram.size() < fields + 16) {
    read.malformation = Malformation::kTooShort;
    return;
  }
  ExportHeader& header = read.header.emplace();
  header.version = ExportVersion::kSflow5;
  header.stream_id = LoadBig32(datagram, fields);
  header.sequence = LoadBig32(datagram, fields + 4);
  header.uptime_ms = LoadBig32(datagram, fields + 8);
  header.header_records = LoadBig32(datagram, fields + 12);
  header.message_bytes = datagram.size();
}

}  // namespace

ExportHeaderRead ReadExportHeader(std::span<const std::uint8_t> datagram) {
  ExportHeaderRead read;
  if (datagram.size() < 2) {
    read.malformation = Malformation::kTooShort;
    return read;
  }
  read.version_field = LoadBig16(datagram, 0);
  if (datagram.size() >= 4) {
    read.words = HeaderWords{.version = read.version_field, .count = LoadBig16(datagram, 2)};
  }
  // sFlow's version fills 32 bits, so its first 16-bit word is 0 and the switch below would call
  // it unknown.
  if (LooksLikeSflowV5(datagram)) {
    read.version = ExportVersion::kSflow5;
    ReadSflow(datagram, read);
    return read;
  }
  switch (read.version_field) {
    case 5:
      read.version = ExportVersion::kV5;
      ReadV5(datagram, read);
      break;
    case 9:
      read.version = ExportVersion::kV9;
      ReadV9(datagram, read);
      break;
    case 10:
      read.version = ExportVersion::kIpfix;
      ReadIpfix(datagram, read);
      break;
    default:
      read.malformation = Malformation::kUnknownVersion;
      break;
  }
  return read;
}

}  // namespace netflow
