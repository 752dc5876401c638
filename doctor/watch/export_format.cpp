/*
 * Tells from the bytes alone whether a UDP payload is a flow export, and in which format.
 * netflow's reader checks the header first; then v5 is held to its record count, and v9 and IPFIX
 * to their first set, while sFlow passes on its header alone. What fails a step is unknown, and
 * its name is "UDP".
 */
#include "doctor/watch/export_format.h"

#include <cstddef>

#include "netflow/export_header.h"
#include "netflow/wire/set_layout.h"
#include "netflow/wire/wire_load.h"

namespace doctor {
namespace {

constexpr std::uint32_t kV5MostRecords = 30;

// The first set after the header: a template set, an options template set or a data set whose
// length fits in what is left of the message.
bool FirstSetFits(std::span<const std::uint8_t> message, std::size_t header_bytes,
                  std::uint16_t template_id, std::uint16_t options_id) {
  if (message.size() < header_bytes + netflow::kSetHeaderSize) {
    return false;
  }
  const std::uint16_t id = netflow::LoadBig16(message, header_bytes);
  const std::uint16_t length = netflow::LoadBig16(message, header_bytes + 2);
  // Data set IDs count too, as an export may hold only data whose templates were sent earlier.
  const bool known_id = id == template_id || id == options_id || id >= netflow::kMinDataSetId;
  // The set's length includes its own header, so a smaller one is invalid. With a 16-byte header
  // in a 100-byte message, a length of 84 fits and 85 does not. The size check above keeps the
  // subtraction from wrapping.
  return known_id && length >= netflow::kSetHeaderSize && length <= message.size() - header_bytes;
}

}  // namespace

ExportFormat RecogniseExport(std::span<const std::uint8_t> payload) {
  // The IPFIX header is the shortest of the four formats, so a payload below its size can be none
  // of them.
  if (payload.size() < netflow::kIpfixHeaderSize) {
    return ExportFormat::kUnknown;
  }
  const netflow::ExportHeaderRead read = netflow::ReadExportHeader(payload);
  const netflow::ExportHeader* header = read.WellFormed();
  if (header == nullptr) {
    return ExportFormat::kUnknown;
  }
  // The first set must fit in the message the header describes, not merely in the payload.
  const auto message = payload.first(header->message_bytes);
  switch (header->version) {
    case netflow::ExportVersion::kV5:  // a real v5 export holds 1 to 30 records
      return header->header_records >= 1 && header->header_records <= kV5MostRecords
                 ? ExportFormat::kNetFlowV5
                 : ExportFormat::kUnknown;
    case netflow::ExportVersion::kV9:
      return FirstSetFits(message, netflow::kV9HeaderSize, netflow::kV9TemplateSet,
                          netflow::kV9OptionsTemplateSet)
                 ? ExportFormat::kNetFlowV9
                 : ExportFormat::kUnknown;
    case netflow::ExportVersion::kIpfix:
      return FirstSetFits(message, netflow::kIpfixHeaderSize, netflow::kIpfixTemplateSet,
                          netflow::kIpfixOptionsTemplateSet)
                 ? ExportFormat::kIpfix
                 : ExportFormat::kUnknown;
    case netflow::ExportVersion::kSflow5:
      return ExportFormat::kSflowV5;
  }
  // Reached only when the version holds a value outside the cases above.
  return ExportFormat::kUnknown;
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
      // With no default label, a compiler's switch warning can point out a format added later.
      break;
  }
  return "UDP";
}

}  // namespace doctor
