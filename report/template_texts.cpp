/*
 * Turns the enums and records of the template views into words, in two kinds. The Name functions
 * map a value to a fixed literal and allocate nothing; the Text functions build a new string by
 * appending optional parts in a fixed order. StreamText takes its protocol word from ProtocolName
 * and then switches on the same version number to label the domain. Nothing is kept between calls,
 * so the functions can be called in any order.
 */
#include "report/template_texts.h"

#include "netflow/model/exporter_address.h"
#include "netflow/model/flow_template.h"
#include "netflow/model/information_elements.h"

namespace netflow {

std::string_view TemplateKindName(TemplateKind kind) {
  return kind == TemplateKind::kOptions ? "options" : "data";
}

std::string_view TemplateStateName(TemplateState state) {
  switch (state) {
    case TemplateState::kActive:
      return "active";
    case TemplateState::kWithdrawn:
      return "withdrawn";
    case TemplateState::kExpired:
      return "expired";
    case TemplateState::kEvicted:
      return "evicted";
    case TemplateState::kRefused:
      return "refused";
  }
  // Reached only by a value outside the enumerators above. The switch has no default label, so a
  // compiler that checks enum switches can point out a new enumerator that has no name here.
  return "active";
}

std::string_view SizeGapName(SizeGap gap) {
  switch (gap) {
    case SizeGap::kNone:
      return "none";
    case SizeGap::kNoByteCounter:
      return "no_byte_counter";
    case SizeGap::kNoPacketCounter:
      return "no_packet_counter";
    case SizeGap::kNoCounters:
      return "no_counters";
    case SizeGap::kFirewallEvents:
      return "firewall_events";
    case SizeGap::kNatEvents:
      return "nat_events";
    case SizeGap::kOptionsTemplate:
      return "options_template";
  }
  return "none";
}

std::string_view SamplingOriginName(SamplingOrigin origin) {
  switch (origin) {
    case SamplingOrigin::kNowhere:
      return "none";
    case SamplingOrigin::kV5Header:
      return "v5_header";
    case SamplingOrigin::kOptionsRecord:
      return "options";
    case SamplingOrigin::kSflowSample:
      return "sflow";
    case SamplingOrigin::kTemplateField:
      return "template_field";
  }
  return "none";
}

// Version 0 stands for sFlow v5, which keeps it apart from NetFlow v5 under 5. StreamText relies
// on the same numbering.
std::string_view ProtocolName(std::uint16_t version) {
  switch (version) {
    case 0:
      return "sFlow v5";
    case 5:
      return "v5";
    case 9:
      return "v9";
    case 10:
      return "IPFIX";
    default:
      return "unknown";
  }
}

// The same cases as SizeGapName, worded for people. kNone gives an empty string here, not "none",
// so a caller can test for empty to leave the remark out.
std::string SizeGapText(SizeGap gap) {
  switch (gap) {
    case SizeGap::kNone:
      return {};
    case SizeGap::kNoByteCounter:
      return "no octet counter (octetDeltaCount or octetTotalCount): sizes stay empty";
    case SizeGap::kNoPacketCounter:
      return "no packet counter (packetDeltaCount or packetTotalCount): sizes are shown, packet "
             "counts are not known";
    case SizeGap::kNoCounters:
      return "no octet or packet counters: sizes stay empty";
    case SizeGap::kFirewallEvents:
      return "firewall event records (NSEL): events, not flow counters, so sizes stay empty";
    case SizeGap::kNatEvents:
      return "NAT event records: address translations without traffic counters, so sizes stay "
             "empty";
    case SizeGap::kOptionsTemplate:
      return "options records: not flows";
  }
  return {};
}

std::string SamplingText(const SamplingSource& source) {
  // Ends with a space so that the phrase after it can follow directly. Without an interval it is
  // empty and the sentence still reads well: "from the v5 header" instead of "1 in 100 from the v5
  // header".
  const std::string rate =
      source.interval ? "1 in " + std::to_string(*source.interval) + " " : std::string();
  // Field 0 means that no element is named and gives an empty text. Other ids are looked up under
  // enterprise 0. Only the template field and options record cases use the result.
  const std::string field =
      source.field != 0 ? ElementName(0, source.field, FindIanaElement(source.field)) : "";
  switch (source.origin) {
    case SamplingOrigin::kNowhere:
      return "none reported: flows count as unsampled";
    case SamplingOrigin::kV5Header:
      return rate + "from the v5 header";
    case SamplingOrigin::kSflowSample:
      return rate + "from the sFlow flow samples";
    case SamplingOrigin::kTemplateField:
      // The rate is left out because it can differ from record to record.
      return "each record's own " + field;
    case SamplingOrigin::kOptionsRecord: {
      // The parenthesis stays open until the return, so that an optional sampler id lands inside
      // it.
      std::string text = rate + "from an options record (" + field + " of options template " +
                         std::to_string(source.options_template);
      if (source.sampler_id) {
        text += ", sampler " + std::to_string(*source.sampler_id);
      }
      return text + ")";
    }
  }
  return {};
}

std::string StreamText(const TemplateStream& stream) {
  std::string text;
  AppendEndpointText(text, stream.exporter.address, stream.exporter.port);
  text += ' ';
  text += ProtocolName(stream.version);
  switch (stream.version) {
    // The domain packs two numbers for v5: the low 8 bits come after the slash and the bits above
    // them before it. Domain 258 is 0x0102 and reads "engine 1/2".
    case 5:
      text += " engine " + std::to_string(stream.domain >> 8) + "/" +
              std::to_string(stream.domain & 0xFF);
      break;
    case 9:
      text += " source ID " + std::to_string(stream.domain);
      break;
    case 0:
      text += " sub-agent " + std::to_string(stream.domain);
      break;
    default:
      text += " domain " + std::to_string(stream.domain);
      break;
  }
  return text;
}

// The parenthesis always holds the id; the enterprise goes before it only when it is not 0, and
// the v9 name and "unknown" follow when they apply.
std::string FieldText(const TemplateField& field) {
  std::string text = field.scope ? "scope " + field.name : field.name;
  text += " (";
  if (field.enterprise != 0) {
    text += "enterprise " + std::to_string(field.enterprise) + ", id ";
  }
  text += std::to_string(field.id);
  if (!field.v9_name.empty()) {
    text += ", v9 " + field.v9_name;
  }
  if (!field.known) {
    text += ", unknown";
  }
  text += "), ";
  // kVariableLength is a marker and not a size, so it must be tested before the length is printed
  // as a number. A length of 1 gives "1 byte", 4 gives "4 bytes".
  text += field.length == kVariableLength
              ? "variable length"
              : std::to_string(field.length) + (field.length == 1 ? " byte" : " bytes");
  return text;
}

}  // namespace netflow
