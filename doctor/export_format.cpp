/*
 * Recognises which flow export format a UDP payload carries and gives the format its display name.
 * RecogniseExport turns away short payloads, tries sFlow, and then lets the version in the first
 * two bytes choose a checker that tests whether counts, lengths and set ids fit the payload. A
 * payload that fails its checker is kUnknown, which is displayed as plain UDP.
 */
#include "doctor/export_format.h"

#include <cstddef>

#include "netflow/byte_order.h"
#include "netflow/padding.h"
#include "netflow/sflow_datagram.h"
#include "netflow/wire_load.h"

namespace doctor {
namespace {

constexpr std::size_t kV5HeaderBytes = 24;
constexpr std::size_t kV5RecordBytes = 48;
constexpr std::uint16_t kV5MostRecords = 30;
constexpr std::size_t kV9HeaderBytes = 20;
constexpr std::size_t kIpfixHeaderBytes = 16;
constexpr std::size_t kSetHeaderBytes = 4;
constexpr std::uint16_t kFirstDataSetId = 256;

bool IsV5(std::span<const std::uint8_t> payload) {
  const std::uint16_t count = netflow::LoadBig16(payload, 2);
  // The size must match the record count exactly: 30 records need 24 + 48 * 30 = 1464 bytes.
  return count >= 1 && count <= kV5MostRecords &&
         payload.size() == kV5HeaderBytes + kV5RecordBytes * count;
}

// The first set after the header: a template set, an options template set or a data set whose
// length fits in what is left of the datagram.
bool FirstSetFits(std::span<const std::uint8_t> payload, std::size_t header_bytes,
                  std::uint16_t template_id, std::uint16_t options_id) {
  // Makes both loads below stay inside the payload and keeps the later subtraction of header_bytes
  // from wrapping around.
  if (payload.size() < header_bytes + kSetHeaderBytes) {
    return false;
  }
  const std::uint16_t id = netflow::LoadBig16(payload, header_bytes);
  const std::uint16_t length = netflow::LoadBig16(payload, header_bytes + 2);
  const bool known_id = id == template_id || id == options_id || id >= kFirstDataSetId;
  // The set length includes its own 4-byte header, so a smaller value cannot be right.
  return known_id && length >= kSetHeaderBytes && length <= payload.size() - header_bytes;
}

bool IsV9(std::span<const std::uint8_t> payload) {
  return FirstSetFits(payload, kV9HeaderBytes, 0, 1);
}

// Zero padding after the message, to a fixed datagram size, is still that message.
bool IsIpfix(std::span<const std::uint8_t> payload) {
  const std::size_t length = netflow::LoadBig16(payload, 2);
  // The bounds on length must be tested first, because subspan and first are undefined beyond the
  // size. With length 100 in a 128-byte datagram, the last 28 bytes must be padding.
  return length >= kIpfixHeaderBytes && length <= payload.size() &&
         netflow::IsPadding(payload.subspan(length)) &&
         FirstSetFits(payload.first(length), kIpfixHeaderBytes, 2, 3);
}

}  // namespace

ExportFormat RecogniseExport(std::span<const std::uint8_t> payload) {
  // The IPFIX header is the shortest of the three, so this covers the loads at offsets 0 and 2;
  // the longer headers are checked by IsV5 and IsV9.
  if (payload.size() < kIpfixHeaderBytes) {
    return ExportFormat::kUnknown;
  }
  // sFlow v5 opens with a 32-bit version, so its first 16 bits are 0 and the switch below would
  // not recognise it.
  if (netflow::LooksLikeSflowV5(payload)) {
    return ExportFormat::kSflowV5;
  }
  switch (netflow::LoadBig16(payload, 0)) {
    case 5:
      return IsV5(payload) ? ExportFormat::kNetFlowV5 : ExportFormat::kUnknown;
    case 9:
      return IsV9(payload) ? ExportFormat::kNetFlowV9 : ExportFormat::kUnknown;
    case 10:
      return IsIpfix(payload) ? ExportFormat::kIpfix : ExportFormat::kUnknown;
    default:
      return ExportFormat::kUnknown;
  }
}

std::string_view ExportFormatName(ExportFormat format) {
  switch (format) {
    case ExportFormat::kNetFlowV5:
      return "NetFlow v5";
    case ExportFormat::kNetFlowV9:
      return "NetFlow v9";
    case ExportFormat::kIpfix:
      return "IPFIX";
    case ExportFormat::kSflowV5:
      return "sFlow v5";
    case ExportFormat::kUnknown:
      break;
  }
  return "UDP";
}

}  // namespace doctor
