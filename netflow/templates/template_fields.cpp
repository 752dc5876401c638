/*
 * Describes a template for display: the names of its fields, which counters its flows lack, and
 * which sampling element it carries. All three answers are worked out from the definition alone,
 * with nothing kept between calls. The checks for counters, events and sampling look at enterprise
 * 0 only, as the same number under another enterprise is a different element.
 */
#include "netflow/templates/template_fields.h"

#include <algorithm>
#include <initializer_list>

#include "netflow/model/information_elements.h"
#include "netflow/model/v9_field_names.h"

namespace netflow {
namespace {

constexpr std::uint16_t kNatEvent = 230;
constexpr std::uint16_t kFirewallEvent = 233;      // NSEL's NF_F_FW_EVENT
constexpr std::uint16_t kFirewallEvent84 = 40005;  // its older number (v9 only)
constexpr std::uint16_t kFirewallExtendedEvent = 33002;

// True when at least one of the ids is present, not all of them.
bool Has(const FlowTemplate& definition, std::initializer_list<std::uint16_t> ids) {
  return std::any_of(definition.fields.begin(), definition.fields.end(), [&](const FieldSpec& f) {
    return f.enterprise == 0 && std::find(ids.begin(), ids.end(), f.id) != ids.end();
  });
}

// A counter the size column can read: an unsigned integer of 1 to 8 bytes.
bool HasCounter(const FlowTemplate& definition, std::uint16_t delta, std::uint16_t total) {
  return std::any_of(definition.fields.begin(), definition.fields.end(), [&](const FieldSpec& f) {
    return f.enterprise == 0 && (f.id == delta || f.id == total) && f.length >= 1 && f.length <= 8;
  });
}

// For v9 the scope fields have a numbering of their own, so they are looked up apart and return
// early, with v9_name left empty. In other versions a scope field is named like the rest.
TemplateField Named(const FieldSpec& declared, bool scope, std::uint16_t version) {
  TemplateField field{.id = declared.id,
                      .enterprise = declared.enterprise,
                      .length = declared.length,
                      .scope = scope,
                      .name = {},
                      .v9_name = {},
                      .known = false};
  if (version == 9 && scope) {
    const auto name = V9ScopeName(declared.id);
    field.known = !name.empty();
    field.name = field.known ? std::string(name) : ElementName(0, declared.id, nullptr);
    return field;
  }
  const ElementInfo* info = declared.info;  // looked up when the template was read
  field.name = ElementName(declared.enterprise, declared.id, info);
  if (version == 9) {
    field.v9_name = std::string(V9FieldName(declared.id));
  }
  // A v9 field counts as known by either name; for other versions v9_name is empty and the element
  // info decides.
  field.known = info != nullptr || !field.v9_name.empty();
  return field;
}

}  // namespace

std::vector<TemplateField> TemplateFieldsOf(const FlowTemplate& definition, std::uint16_t version) {
  std::vector<TemplateField> fields;
  fields.reserve(definition.fields.size());
  for (std::size_t i = 0; i < definition.fields.size(); ++i) {
    // Scope fields come first in a definition, so the index alone tells them apart: with
    // scope_fields at 2, fields 0 and 1 are scopes.
    fields.push_back(Named(definition.fields[i], i < definition.scope_fields, version));
  }
  return fields;
}

SizeGap SizeGapOf(const FlowTemplate& definition) {
  if (definition.is_options) {
    return SizeGap::kOptionsTemplate;
  }
  const bool bytes = HasCounter(definition, ie::kOctetDeltaCount, ie::kOctetTotalCount);
  const bool packets = HasCounter(definition, ie::kPacketDeltaCount, ie::kPacketTotalCount);
  // A byte counter settles the answer before event fields are looked at. Without one, an event
  // field explains the gap better than a missing counter does: a template with packetDeltaCount
  // and field 230 gives kNatEvents, not kNoByteCounter.
  if (bytes) {
    return packets ? SizeGap::kNone : SizeGap::kNoPacketCounter;
  }
  if (Has(definition, {kFirewallEvent, kFirewallEvent84, kFirewallExtendedEvent})) {
    return SizeGap::kFirewallEvents;
  }
  if (Has(definition, {kNatEvent})) {
    return SizeGap::kNatEvents;
  }
  return packets ? SizeGap::kNoByteCounter : SizeGap::kNoCounters;
}

std::optional<std::uint16_t> OwnSamplingFieldOf(const FlowTemplate& definition) {
  if (definition.is_options) {
    return std::nullopt;
  }
  // The order of this list decides, not the order of the template's fields, when a template
  // carries more than one.
  for (const std::uint16_t id :
       {ie::kSamplingInterval, ie::kSamplerRandomInterval, ie::kSamplingPacketInterval}) {
    if (Has(definition, {id})) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace netflow
