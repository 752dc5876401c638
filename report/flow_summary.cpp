/*
 * Picks out of a decoded flow record what a flow line shows: endpoints, protocol, counts, and the
 * flow's start and end. Lookups by element go through Fields, so they work with a layout or
 * without one. LineFieldsOf gathers numbers and pointers into the record, and SummarizeFlow builds
 * on it, copying the addresses into a summary that stands alone. SpanOfFlow settles the times in
 * two steps: absolute time elements first, then uptimes when an end is still unknown. An offset
 * before receipt becomes a date only in UtcMs, once the caller gives the receive time.
 */
#include "report/flow_summary.h"

#include <algorithm>

#include "netflow/model/field_value.h"
#include "netflow/model/flow_times.h"
#include "report/record_layout.h"

namespace netflow {
namespace {

// A record's fields by element, through its layout when there is one.
struct Fields {
  const FlowRecord& record;
  // When set, it must fit this record: its positions index record.fields without a check.
  const RecordLayout* layout;
  const FlowField* Find(std::uint16_t id) const {
    return layout != nullptr ? layout->Find(record, id) : record.Find(id);
  }
};

// The size of the field's address, when DecodeFieldValue reads one from it (an address element
// of its length); 0 when it reads none.
std::size_t AddressSize(const FlowField& field) {
  if (field.info == nullptr) {
    return 0;
  }
  const ElementType type = field.info->type;
  const std::size_t size = type == ElementType::kIPv4 ? 4 : type == ElementType::kIPv6 ? 16 : 0;
  return field.bytes.size() == size ? size : 0;
}

// The IPv4 element is tried first, so it wins when a record carries both. A field of the wrong
// type or length is passed over, and the IPv6 element still gets its turn.
const FlowField* AddressFieldOf(const Fields& record, std::uint16_t v4, std::uint16_t v6) {
  for (const std::uint16_t id : {v4, v6}) {
    if (const FlowField* field = record.Find(id); field != nullptr && AddressSize(*field) != 0) {
      return field;
    }
  }
  return nullptr;
}

// A port that is missing or gives no number becomes 0, so the result cannot tell "absent" from a
// real 0.
std::uint16_t PortOf(const Fields& record, std::uint16_t port) {
  return static_cast<std::uint16_t>(UnsignedOf(record.Find(port)).value_or(0));
}

// Takes null or a field chosen by AddressFieldOf: the length alone tells the family, and an IPv4
// address fills just the first four bytes. The port is kept even without an address.
FlowEndpoint EndpointOf(const FlowField* address, std::uint16_t port) {
  FlowEndpoint endpoint{.address = std::nullopt, .port = port};
  if (address != nullptr) {
    IpAddress& copy = endpoint.address.emplace();
    copy.is_ipv6 = address->bytes.size() == 16;
    std::copy(address->bytes.begin(), address->bytes.end(), copy.bytes.begin());
  }
  return endpoint;
}

// The delta count wins when both are there. A delta of 0 is still a value, so the total does not
// replace it.
std::optional<std::uint64_t> CountOf(const Fields& record, std::uint16_t delta,
                                     std::uint16_t total) {
  const auto value = UnsignedOf(record.Find(delta));
  return value ? value : UnsignedOf(record.Find(total));
}

// The moment of the field when it holds a date-time.
std::optional<FlowMoment> MomentIn(const FlowField& field) {
  const auto utc_ns = TimeOf(field);
  if (!utc_ns) {
    return std::nullopt;
  }
  // Rounding down holds before 1970 too: 1,999,999 ns gives 1 ms, and -1 ns gives -1 ms.
  return FlowMoment{.kind = FlowMoment::Kind::kUtc, .ms = FloorMs(*utc_ns)};
}

// The first of the absolute time elements the record carries, finest first; a layout knows which
// of them its fields hold, and where.
FlowMoment AbsoluteMoment(const Fields& record, const std::array<std::uint16_t, 4>& ids,
                          std::span<const std::uint16_t> positions) {
  // The positions name only elements the list holds, so an empty list ends here without a search.
  // A field that gives no time lets the next, coarser one try.
  if (record.layout != nullptr) {
    for (const std::uint16_t at : positions) {
      if (const auto moment = MomentIn(record.record.fields[at])) {
        return *moment;
      }
    }
    return {};
  }
  for (const std::uint16_t id : ids) {
    if (const FlowField* field = record.Find(id)) {
      if (const auto moment = MomentIn(*field)) {
        return *moment;
      }
    }
  }
  return {};
}

// Needs both uptimes; with one alone the summary stays as it was.
void PlaceByUptime(const Fields& record, FlowSpan& summary) {
  const auto first = UnsignedOf(record.Find(ie::kFlowStartSysUpTime));
  const auto last = UnsignedOf(record.Find(ie::kFlowEndSysUpTime));
  if (!first || !last) {
    return;
  }
  const ExportContext& context = *record.record.context;
  // Outside version 10 the context's uptime is the reference, and the results are offsets before
  // receipt, not dates.
  if (context.version != 10) {
    const FlowOffsets offsets =
        ComputeFlowOffsets(context.sys_uptime_ms, static_cast<std::uint32_t>(*first),
                           static_cast<std::uint32_t>(*last));
    summary.start = {.kind = FlowMoment::Kind::kBeforeReceipt, .ms = offsets.start_ms};
    summary.end = {.kind = FlowMoment::Kind::kBeforeReceipt, .ms = offsets.end_ms};
    return;
  }
  // An IPFIX header has no uptime, so the moment the exporter started is needed: the record's own
  // element first, then the one the context holds. A start-up at 1,700,000,000,000 and a first
  // uptime of 5,000 give 1,700,000,005,000. With neither, the moments stay unknown or as found.
  auto init = UnsignedOf(record.Find(ie::kSystemInitTimeMilliseconds));
  init = init ? init : context.system_init_ms;
  if (init) {
    summary.start = {.kind = FlowMoment::Kind::kUtc,
                     .ms = static_cast<std::int64_t>(*init + *first)};
    summary.end = {.kind = FlowMoment::Kind::kUtc, .ms = static_cast<std::int64_t>(*init + *last)};
  }
}

}  // namespace

std::optional<std::int64_t> FlowMoment::UtcMs(std::int64_t receive_utc_ms) const {
  switch (kind) {
    case Kind::kBeforeReceipt:
      // Larger means earlier: received at 10,000 with an offset of 1,500, the moment is 8,500.
      return receive_utc_ms - ms;
    case Kind::kUtc:
      return ms;
    default:
      return std::nullopt;
  }
}

FlowSummary SummarizeFlow(const FlowRecord& flow_record) {
  return SummarizeFlow(flow_record, nullptr);
}

FlowSpan SpanOfFlow(const FlowRecord& flow_record, const RecordLayout* layout) {
  const Fields record{.record = flow_record, .layout = layout};
  FlowSpan span{
      .start =
          AbsoluteMoment(record, kFlowStartElements,
                         layout != nullptr ? layout->AbsoluteStarts() : std::span<std::uint16_t>()),
      .end =
          AbsoluteMoment(record, kFlowEndElements,
                         layout != nullptr ? layout->AbsoluteEnds() : std::span<std::uint16_t>()),
  };
  // One unknown end is enough to try the uptimes, and they then replace both ends, so that start
  // and end come from the same clock.
  if (span.start.kind == FlowMoment::Kind::kUnknown ||
      span.end.kind == FlowMoment::Kind::kUnknown) {
    PlaceByUptime(record, span);
  }
  return span;
}

FlowLineFields LineFieldsOf(const FlowRecord& flow_record, const RecordLayout* layout) {
  const Fields record{.record = flow_record, .layout = layout};
  return FlowLineFields{
      .source_address = AddressFieldOf(record, ie::kSourceIPv4Address, ie::kSourceIPv6Address),
      .source_port = PortOf(record, ie::kSourceTransportPort),
      .destination_address =
          AddressFieldOf(record, ie::kDestinationIPv4Address, ie::kDestinationIPv6Address),
      .destination_port = PortOf(record, ie::kDestinationTransportPort),
      .bytes = CountOf(record, ie::kOctetDeltaCount, ie::kOctetTotalCount),
      .span = SpanOfFlow(flow_record, layout),
  };
}

FlowSummary SummarizeFlow(const FlowRecord& flow_record, const RecordLayout* layout) {
  const Fields record{.record = flow_record, .layout = layout};
  // Its address pointers lead into flow_record; EndpointOf copies the bytes, so the summary may
  // outlive the record.
  const FlowLineFields line = LineFieldsOf(flow_record, layout);
  FlowSummary summary{
      .source = EndpointOf(line.source_address, line.source_port),
      .destination = EndpointOf(line.destination_address, line.destination_port),
      .protocol = std::nullopt,
      .bytes = line.bytes,
      .packets = CountOf(record, ie::kPacketDeltaCount, ie::kPacketTotalCount),
      .start = line.span.start,
      .end = line.span.end,
  };
  // Unlike a port, a missing protocol stays empty, since 0 is a protocol number too.
  if (const auto protocol = UnsignedOf(record.Find(ie::kProtocolIdentifier))) {
    summary.protocol = static_cast<std::uint8_t>(*protocol);
  }
  return summary;
}

}  // namespace netflow
