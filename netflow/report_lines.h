#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netflow/exporter_address.h"
#include "netflow/flow_decoder.h"
#include "netflow/flow_record.h"
#include "netflow/flow_summary.h"
#include "netflow/time_text.h"

namespace netflow {

// Text and CSV: "time,start,end,source,destination,size" with the window's columns; an unknown
// start, end, address or size is left empty. IPv6 endpoints are written [address]:port.
void AppendFlowLine(std::string& out, const FlowSummary& flow, std::int64_t receive_utc_ms,
                    TimeText& times);
// Text and CSV: "time,version,count,peer".
void AppendPacketLine(std::string& out, std::int64_t receive_utc_ms, std::uint16_t version,
                      std::uint64_t count, const IpAddress& peer, TimeText& times);

// JSON: one object of the receive time, exporter, version, domain, template id, the flow's start
// and end when known, and every field under its element name.
void AppendJsonRecord(std::string& out, const FlowRecord& record, TimeText& times);
// JSON: one object of the receive time, version, count, peer and whether it was malformed.
void AppendJsonPacket(std::string& out, std::int64_t receive_utc_ms, const ExporterAddress& peer,
                      const DatagramSummary& summary, std::uint64_t count, TimeText& times);

}  // namespace netflow
