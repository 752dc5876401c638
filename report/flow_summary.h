#pragma once

#include <cstdint>
#include <optional>

#include "netflow/model/exporter_address.h"
#include "netflow/model/flow_record.h"

namespace netflow {

// A flow's start or end: an offset before the moment of receipt (v5, v9: from the exporter's
// uptime), or an absolute UTC instant (IPFIX).
struct FlowMoment {
  enum class Kind { kUnknown, kBeforeReceipt, kUtc };
  Kind kind = Kind::kUnknown;
  std::int64_t ms = 0;  // kBeforeReceipt: milliseconds before receipt; kUtc: since 1970

  // UTC milliseconds since 1970, given the receive time; nothing when unknown.
  std::optional<std::int64_t> UtcMs(std::int64_t receive_utc_ms) const;
  friend bool operator==(const FlowMoment&, const FlowMoment&) = default;
};

struct FlowEndpoint {
  std::optional<IpAddress> address;
  std::uint16_t port = 0;
};

// What the flow line shows of a record, whatever its version.
struct FlowSummary {
  FlowEndpoint source;
  FlowEndpoint destination;
  std::optional<std::uint8_t> protocol;
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint64_t> packets;
  FlowMoment start;
  FlowMoment end;
};

class RecordLayout;

// When a flow started and ended.
struct FlowSpan {
  FlowMoment start;
  FlowMoment end;
};
// The record's start and end as SummarizeFlow finds them, without the rest.
FlowSpan SpanOfFlow(const FlowRecord& record, const RecordLayout* layout);

// What the flow line shows of a record, as SummarizeFlow finds it, pointing at the record's own
// fields rather than copying them. Valid while the record is.
struct FlowLineFields {
  const FlowField* source_address = nullptr;  // 4 or 16 bytes of an address element; none: null
  std::uint16_t source_port = 0;
  const FlowField* destination_address = nullptr;
  std::uint16_t destination_port = 0;
  std::optional<std::uint64_t> bytes;
  FlowSpan span;
};
FlowLineFields LineFieldsOf(const FlowRecord& record, const RecordLayout* layout);

FlowSummary SummarizeFlow(const FlowRecord& record);
// The same, finding the fields through the record's layout (nullptr: none).
FlowSummary SummarizeFlow(const FlowRecord& record, const RecordLayout* layout);

// Milliseconds since 1970 of a UTC instant in nanoseconds, rounded down.
constexpr std::int64_t FloorMs(std::int64_t ns) {
  return ns / 1'000'000 - (ns % 1'000'000 < 0 ? 1 : 0);
}

}  // namespace netflow
