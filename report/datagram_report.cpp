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

LocalDateTime Before(LocalDateTime t, std::int64_t offset_ms) {
  std::int64_t ms = 0;
  if (__builtin_sub_overflow(t.ms, offset_ms, &ms)) {
    throw std::out_of_range("flow time out of range");
  }
  return LocalDateTime{ms};
}

// "address:port", at most 21 characters.
char* PutEndpoint(char* out, std::uint32_t address, std::uint16_t port) {
  out = PutIPToStr(out, address);
  *out++ = ':';
  return PutDecimal(out, port);
}

}  // namespace

char* PutEndpointsAndSize(char* out, const FlowRecordFields& record) {
  out = PutEndpoint(out, record.srcaddr, record.srcport);
  *out++ = ',';
  out = PutEndpoint(out, record.dstaddr, record.dstport);
  *out++ = ',';
  return PutDecimal(out, record.dOctets);
}

void AppendEndpointsAndSize(std::string& out, const FlowRecordFields& record) {
  char text[kEndpointsAndSizeMaxSize];
  const char* end = PutEndpointsAndSize(text, record);
  out.append(text,
             static_cast<std::size_t>(end - text));  // the pointer pair would go through replace()
}

namespace {

// Writer: a DateTimeFormat or a DateTimeMemo.
template <class Writer>
std::string StampedLine(Writer& date_time, LocalDateTime now, std::string_view text) {
  std::string line;
  line.reserve(32 + text.size());
  date_time.AppendTo(line, now);
  line += ',';
  line += text;
  return line;
}

}  // namespace

std::string_view HeaderLine(ReportMode mode) {
  return mode == ReportMode::Flow ? kFlowHeaderLine : kPacketHeaderLine;
}

std::string MakeLogLine(const DateTimeFormat& format, LocalDateTime now, std::string_view text) {
  return StampedLine(format, now, text);
}

std::string MakeLogLine(DateTimeMemo& memo, LocalDateTime now, std::string_view text) {
  return StampedLine(memo, now, text);
}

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
    const FlowOffsets offsets = ComputeFlowOffsets(header->SysUptime, record.First, record.Last);
    body.clear();
    memos.start.AppendTo(body, Before(t, offsets.start_ms));
    body += ',';
    memos.end.AppendTo(body, Before(t, offsets.end_ms));
    body += ',';
    AppendEndpointsAndSize(body, record);
    sink.AddLogLine(body);
  }
}

}  // namespace netflow
