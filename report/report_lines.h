#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netflow/flow_decoder.h"
#include "netflow/model/exporter_address.h"
#include "netflow/model/flow_record.h"
#include "report/flow_summary.h"
#include "text/line_buffer.h"
#include "timetext/time_text.h"

namespace netflow {

// Text and CSV: "time,start,end,source,destination,size" with the window's columns; an unknown
// start, end, address or size is left empty. IPv6 endpoints are written [address]:port. Writes
// the line from the start of `line`; returns its end.
char* PutFlowLine(LineBuffer& line, const FlowLineFields& flow, std::int64_t receive_utc_ms,
                  TimeText& times);
// How sFlow v5 datagrams and records name their version.
inline constexpr std::string_view kSflowVersionText = "sflow5";

// Text and CSV: "time,version,count,peer"; sFlow: "sflow5" and its sample count.
void AppendPacketLine(std::string& out, std::int64_t receive_utc_ms, const DatagramSummary& summary,
                      std::uint64_t count, const IpAddress& peer, TimeText& times);

// The exporter, version, domain and template id of JSON flow lines, written once for the run of
// records that share them. Belongs to one thread.
class JsonRecordHead {
 public:
  // ',"exporter":…,"templateId":…' for the record.
  std::string_view For(const FlowRecord& record);

 private:
  ExportContext context_;  // exporter, version and domain of text_
  std::uint16_t template_id_ = 0;
  std::string text_;
};

// JSON: one object of the receive time, version, count, peer and whether it was malformed.
void AppendJsonPacket(std::string& out, std::int64_t receive_utc_ms, const ExporterAddress& peer,
                      const DatagramSummary& summary, std::uint64_t count, TimeText& times);

}  // namespace netflow
