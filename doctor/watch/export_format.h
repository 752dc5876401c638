#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace doctor {

enum class ExportFormat { kUnknown, kNetFlowV5, kNetFlowV9, kIpfix, kSflowV5 };

// Recognises a NetFlow v5, v9 or IPFIX export, or sFlow v5, in a UDP payload: a well-formed export
// header as netflow's reader reads it, and stricter still, a v5 count of 1 to 30 and a first
// v9 or IPFIX set that fits, so that other traffic that starts with the same two bytes is rarely
// taken for an export.
ExportFormat RecogniseExport(std::span<const std::uint8_t> payload);

// "NetFlow v5", "NetFlow v9", "IPFIX", "sFlow v5", or "UDP" for anything else.
std::string_view ExportFormatName(ExportFormat format);

}  // namespace doctor
