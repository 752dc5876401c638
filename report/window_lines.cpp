/*
 * Builds the window's text lines for one datagram at a time and pushes them to a LineSink. Begin
 * sets the time, clock and sink that the later calls use, so it must run before any line is
 * written. Packet lines and flow lines are both assembled in the one body_ buffer and leave
 * through Write, which puts the stamp in front. A failure in a flow line sets a flag that silences
 * further flow lines until the next Begin.
 */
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

// Moves t back by the offset: 10000 ms less 2500 gives 7500, and a negative offset gives a later
// time. The checked subtraction matters because signed overflow is undefined behaviour; here it
// becomes an exception that OnV5Record catches.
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

std::string MakeLogLine(const DateTimeFormat& format, LocalDateTime now, std::string_view text) {
  std::string line;
  line.reserve(32 + text.size());
  format.AppendTo(line, now);
  line += ',';
  line += text;
  return line;
}

// The memos are built from the member format_, not the parameter, which has been moved from by
// then. This depends on format_ being declared before them in the class.
WindowLines::WindowLines(DateTimeFormat format, ReportMode mode)
    : format_(std::move(format)), mode_(mode), starts_(format_), ends_(format_), stamps_(format_) {
  body_.reserve(kFlowLineCapacity);
}

void WindowLines::Begin(LocalDateTime t, LocalClock* clock, LineSink& out) {
  t_ = t;
  clock_ = clock;
  out_ = &out;
  flows_failed_ = false;
  // An empty stamp tells Write that this datagram has none yet; without the clear, a run with no
  // clock would reuse the previous datagram's time.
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
  // True is returned for skipped records too, so the decoder sees every record as taken.
  if (mode_ != ReportMode::Flow || flows_failed_ || count == 0 || count > kMaxFlowRecords) {
    return true;
  }
  try {
    // The body is complete before Write is called, so a time out of range leaves no partial line
    // in the sink.
    MakeFlowBody(record);
    Write(body_);
  } catch (const std::exception&) {
    // One datagram's failure costs only its remaining lines; the capture goes on.
    flows_failed_ = true;
  }
  return true;
}

void WindowLines::MakeFlowBody(const V5Record& record) {
  const FlowRecordFields fields = record.LineFields();
  const FlowOffsets offsets =
      ComputeFlowOffsets(record.Context().sys_uptime_ms, fields.First, fields.Last);
  body_.clear();
  starts_.AppendTo(body_, Before(t_, offsets.start_ms));
  body_ += ',';
  ends_.AppendTo(body_, Before(t_, offsets.end_ms));
  body_ += ',';
  char text[kEndpointsAndSizeMaxSize];
  const char* end = PutEndpointsAndSize(text, fields);
  body_.append(text, static_cast<std::size_t>(end - text));  // not the pointer pair: replace()
}

void WindowLines::Write(std::string_view body) {
  // With a clock the stamp is made anew for each line. Without one, the first line formats t_ and
  // the rest reuse the text.
  if (clock_ != nullptr || stamp_.empty()) {
    stamp_.clear();
    stamps_.AppendTo(stamp_, clock_ != nullptr ? clock_->Now() : t_);
    stamp_ += ',';
  }
  out_->PushJoined(stamp_, body);
}

}  // namespace netflow
