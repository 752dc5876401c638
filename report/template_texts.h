#pragma once

#include <string>
#include <string_view>

#include "netflow/templates/template_view.h"

// Names and short texts of the template views, for the command line, the window and the metrics.
// Names are stable keys for machine-readable output; texts are for people.
namespace netflow {

std::string_view TemplateKindName(TemplateKind kind);     // "data", "options"
std::string_view TemplateStateName(TemplateState state);  // "active", "withdrawn", ...
std::string_view SizeGapName(SizeGap gap);  // "none", "no_byte_counter", "firewall_events", ...
std::string_view SamplingOriginName(SamplingOrigin origin);  // "none", "v5_header", "options", ...
// "v5", "v9", "IPFIX", "sFlow v5".
std::string_view ProtocolName(std::uint16_t version);

// What the flows lack and what that means for the size column; empty for kNone.
std::string SizeGapText(SizeGap gap);
// "1 in 512 from an options record (samplerRandomInterval of options template 257, sampler 3)",
// "1 in 100 from the v5 header", "none reported: flows count as unsampled".
std::string SamplingText(const SamplingSource& source);
// "192.0.2.7:2055 IPFIX domain 0", "192.0.2.7:2055 v9 source ID 3", "... v5 engine 1/2".
std::string StreamText(const TemplateStream& stream);
// "sourceIPv4Address (8, v9 IPV4_SRC_ADDR), 4 bytes", "scope System (1), 4 bytes",
// "e9.1234 (enterprise 9, id 1234, unknown), variable length".
std::string FieldText(const TemplateField& field);

}  // namespace netflow
