#pragma once

#include <string>
#include <string_view>

#include "netflow/model/flow_record.h"
#include "timetext/time_text.h"

namespace netflow {

// JSON: the receive time, head (JsonRecordHead's text), the flow's start and end when known, and
// every field as decoded, with nothing guessed:
// - elements the names table knows under their name, and enterprise 29305's reverse elements as
//   "reverse" and the name;
// - others under "e<enterprise>.<id>", or "<id>" for an IANA number, their bytes in hex, as
//   their type is unknown;
// - an element that appears again under its name and "#2", "#3"…, so no value is lost;
// - micro- and nanosecond times with their digits below the millisecond;
// - strings without the NUL bytes that pad them to a fixed length.
void AppendJsonAllFields(std::string& out, const FlowRecord& record, std::string_view head,
                         TimeText& times);

}  // namespace netflow
