#include "report/datagram_report.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "netflow/export_header.h"
#include "netflow/model/flow_times.h"
#include "netflow/v5/netflow_v5.h"
#include "text/decimal_text.h"
#include "text/ip_to_str.h"

namespace netflow {
namespace {

constexpr std::uint16_t kFlowVersion = 5;
constexpr std::uint16_t kMaxFlowRecords = 99;  // a larger count gives no line at all
constexpr std::size_t kFlowLineCapacity = 128;

}  // namespace

void DatagramReporter::Report(std::span<const std::uint8_t> datagram, std::string_view peer,
                              ReportMode mode, LocalDateTime t, LogLineSink& sink) const {
  if (mode == ReportMode::Packet) {
    ReportPacket(datagram, peer, sink);  // no flow times: no memos to make
    return;
  }
  FlowTimeMemos memos(format_);
  Report(datagram, peer, mode, t, sink, memos);
}

void DatagramReporter::Report(std::span<const std::uint8_t> datagram, std::string_view peer,
                              ReportMode mode, LocalDateTime t, LogLineSink& sink,
                              FlowTimeMemos& memos) const {
  if (mode == ReportMode::Packet) {
    ReportPacket(datagram, peer, sink);
    return;
  }
  try {
    ReportFlows(datagram, t, sink, memos);
  } catch (const std::exception&) {
    // One datagram's failure costs only its remaining lines; the capture goes on.
  }
}

void DatagramReporter::ReportPacket(std::span<const std::uint8_t> datagram, std::string_view peer,
                                    LogLineSink& sink) const {
  const auto fields = ReadHeaderWords(datagram);
  if (!fields) {
    return;  // no count to show, and none is invented
  }
  std::string body;
  body.reserve(12 + peer.size());
  AppendDecimal(body, fields->version);
  body += ',';
  AppendDecimal(body, fields->count);
  body += ',';
  body += peer;
  sink.AddLogLine(body);
}

void DatagramReporter::ReportFlows(std::span<const std::uint8_t> datagram, LocalDateTime t,
                                   LogLineSink& sink, FlowTimeMemos& memos) const {
  const auto header = ReadFlowHeaderFields(datagram);
  if (!header || header->version != kFlowVersion || header->count == 0 ||
      header->count > kMaxFlowRecords) {
    return;
  }
  // A record cut off by the end of the datagram, and every one after it, gives no line.
  const std::size_t records =
      std::min<std::size_t>(header->count, CompleteRecordCount(datagram.size()));
  std::string body;
  body.reserve(kFlowLineCapacity);
  for (std::size_t i = 0; i < records; ++i) {
    const FlowRecordFields record = ReadFlowRecordFields(datagram, i).value();
    body.clear();
    AppendV5FlowBody(body, t, header->SysUptime, record, memos);
    sink.AddLogLine(body);
  }
}

}  // namespace netflow
