#include "report/window_lines.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "netflow/model/flow_times.h"
#include "text/decimal_text.h"
#include "text/ip_to_str.h"

namespace netflow {
namespace {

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

std::string MakeLogLine(const DateTimeFormat& format, LocalDateTime now, std::string_view text) {
  return StampedLine(format, now, text);
}

std::string MakeLogLine(DateTimeMemo& memo, LocalDateTime now, std::string_view text) {
  return StampedLine(memo, now, text);
}

void AppendV5FlowBody(std::string& out, LocalDateTime t, std::uint32_t sys_uptime,
                      const FlowRecordFields& record, FlowTimeMemos& memos) {
  const FlowOffsets offsets = ComputeFlowOffsets(sys_uptime, record.First, record.Last);
  memos.start.AppendTo(out, Before(t, offsets.start_ms));
  out += ',';
  memos.end.AppendTo(out, Before(t, offsets.end_ms));
  out += ',';
  AppendEndpointsAndSize(out, record);
}

WindowLines::WindowLines(DateTimeFormat format, ReportMode mode)
    : format_(std::move(format)), mode_(mode), memos_(format_), stamps_(format_) {
  body_.reserve(kFlowLineCapacity);
}

void WindowLines::Begin(LocalDateTime t, LocalClock* clock, LineSink& out) {
  t_ = t;
  clock_ = clock;
  out_ = &out;
  flows_failed_ = false;
  stamp_.clear();
}

void WindowLines::WritePacketLine(const ExportHeaderRead& header, const IpAddress& peer) {
  if (!header.words) {
    return;  // no count to show, and none is invented
  }
  body_.clear();
  AppendDecimal(body_, header.words->version);
  body_ += ',';
  AppendDecimal(body_, header.words->count);
  body_ += ',';
  AppendAddressText(body_, peer);
  Write(body_);
}

bool WindowLines::OnV5Record(const V5Record& record) {
  const std::uint16_t count = record.HeaderCount();
  if (mode_ != ReportMode::Flow || flows_failed_ || count == 0 || count > kMaxFlowRecords) {
    return true;
  }
  try {
    body_.clear();
    AppendV5FlowBody(body_, t_, record.Context().sys_uptime_ms, record.LineFields(), memos_);
    Write(body_);
  } catch (const std::exception&) {
    // One datagram's failure costs only its remaining lines; the capture goes on.
    flows_failed_ = true;
  }
  return true;
}

void WindowLines::Write(std::string_view body) {
  if (clock_ != nullptr || stamp_.empty()) {
    stamp_.clear();
    stamps_.AppendTo(stamp_, clock_ != nullptr ? clock_->Now() : t_);
    stamp_ += ',';
  }
  out_->PushJoined(stamp_, body);
}

}  // namespace netflow
