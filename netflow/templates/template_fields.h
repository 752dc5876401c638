#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "netflow/model/flow_template.h"
#include "netflow/templates/template_view.h"

namespace netflow {

// The template's fields named: IANA names where the registry has them, v9 names beside them for
// v9 streams, v9 scope fields by their scope; unknown ids and enterprise fields by their numbers.
std::vector<TemplateField> TemplateFieldsOf(const FlowTemplate& definition, std::uint16_t version);

// What the template's flows lack of their counters. The size column shows octetDeltaCount or
// octetTotalCount and stays empty without either; packets are packetDeltaCount or
// packetTotalCount.
SizeGap SizeGapOf(const FlowTemplate& definition);

// The sampling element a data template carries itself, if any: its records state their own rate.
std::optional<std::uint16_t> OwnSamplingFieldOf(const FlowTemplate& definition);

}  // namespace netflow
