#pragma once

#include <span>
#include <vector>

#include "netflow/model/flow_record.h"

namespace netflow {

// The fields of one 48-byte NetFlow v5 record under their IPFIX element names, so records of
// every version read alike. The padding bytes give no field.
void ReadV5Fields(std::span<const std::uint8_t> record, std::vector<FlowField>& fields);
// Points fields that ReadV5Fields filled at another record's bytes: only their bytes change.
void RepointV5Fields(std::span<const std::uint8_t> record, std::span<FlowField> fields);

}  // namespace netflow
