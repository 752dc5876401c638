#include "report/flow_report.h"

#include <algorithm>
#include <utility>

#include "netflow/model/flow_times.h"
#include "netflow/v5/netflow_v5.h"
#include "netflow/v5/v5_fields.h"
#include "report/flow_summary.h"
#include "report/json_all_fields.h"
#include "report/report_lines.h"

namespace netflow {
namespace {

constexpr std::uint16_t kIpfixVersion = 10;

TimeMode EffectiveTimeMode(const ReportOptions& options) {
  return options.format != OutputFormat::kText && options.time == TimeMode::kLocale ? TimeMode::kIso
                                                                                    : options.time;
}

// The window's reporter writes v5 flows and v5 and v9 packets in text with the window's times;
// in other time modes the same columns carry the chosen date-time texts.
bool WindowWrites(const ReportOptions& options, std::uint16_t version) {
  if (options.format != OutputFormat::kText || options.time != TimeMode::kLocale) {
    return false;
  }
  return options.view == ReportMode::Flow ? version == 5 : version != kIpfixVersion;
}

// v5 flow lines come straight from the datagram's bytes, as the window's do: the decoder's
// general records would cost more than writing the line.
bool ReadsV5Directly(const ReportOptions& options, std::uint16_t version) {
  return options.view == ReportMode::Flow && version == 5;
}

// The header of a v5 datagram and how many records the decoder hands over from it: the complete
// ones, up to the header's count; none when it finds the datagram malformed first.
struct V5Records {
  FlowHeaderFields header;
  std::size_t count = 0;
};

V5Records V5RecordsOf(std::span<const std::uint8_t> datagram) {
  const auto header = ReadFlowHeaderFields(datagram);
  if (!header || datagram.size() < kHeaderSize) {
    return {};
  }
  return {*header, std::min<std::size_t>(header->count, CompleteRecordCount(datagram.size()))};
}

FlowSpan V5Span(std::uint32_t sys_uptime, const FlowRecordFields& record) {
  const FlowOffsets offsets = ComputeFlowOffsets(sys_uptime, record.First, record.Last);
  return {.start = {.kind = FlowMoment::Kind::kBeforeReceipt, .ms = offsets.start_ms},
          .end = {.kind = FlowMoment::Kind::kBeforeReceipt, .ms = offsets.end_ms}};
}

}  // namespace

// Flow view: one line per record the decoder hands over.
class FlowReport::RecordLines : public FlowRecordSink {
 public:
  RecordLines(FlowReport& report, ReportLineSink& out) : report_(report), out_(out) {}

  bool WantsRecords(std::uint16_t version) const override {
    const ReportOptions& options = report_.options_;
    return options.view == ReportMode::Flow && !ReadsV5Directly(options, version);
  }

  void OnFlowRecord(const FlowRecord& record) override {
    if (!WantsRecords(record.context->version)) {
      return;  // packet view, or lines the window's reporter writes
    }
    const ReportOptions& options = report_.options_;
    if (options.format == OutputFormat::kJson && options.fields == JsonFields::kAll) {
      std::string& line = report_.line_;
      line.clear();
      AppendJsonAllFields(line, record, report_.json_head_.For(record), report_.times_);
      out_.WriteLine(line);
      return;
    }
    const RecordLayout& layout = report_.layouts_.For(record);
    if (options.format == OutputFormat::kJson) {
      out_.WriteLine(report_.json_lines_.Write(record, layout, report_.json_head_.For(record),
                                               SpanOfFlow(record, &layout), report_.times_));
      return;
    }
    LineBuffer& line = report_.flow_line_;
    out_.WriteLine(line.Line(PutFlowLine(line, LineFieldsOf(record, &layout),
                                         FloorMs(record.context->receive_utc_ns), report_.times_)));
  }

 private:
  FlowReport& report_;
  ReportLineSink& out_;
};

// The window's line bodies, stamped with the receive time as the window stamps them: one stamp
// for the datagram, written once.
class FlowReport::WindowLines : public LogLineSink {
 public:
  WindowLines(DateTimeMemo& stamps, LocalDateTime t, std::string& stamp, ReportLineSink& out)
      : stamp_(stamp), out_(out) {
    stamp_ = MakeLogLine(stamps, t, {});
  }
  void AddLogLine(std::string_view text) override { out_.WriteJoined(stamp_, text); }

 private:
  std::string& stamp_;  // the report's line buffer, reused
  ReportLineSink& out_;
};

FlowReport::FlowReport(ReportOptions options, DateTimeFormat locale_format)
    : options_(options),
      times_(EffectiveTimeMode(options), locale_format),
      window_reporter_(std::move(locale_format)),
      window_memos_(window_reporter_.format()),
      window_stamps_(window_reporter_.format()) {}

std::optional<std::string_view> FlowReport::HeaderLine() const {
  if (options_.format == OutputFormat::kJson) {
    return std::nullopt;
  }
  return netflow::HeaderLine(options_.view);
}

DatagramSummary FlowReport::Report(FlowDecoder& decoder, const ExporterAddress& exporter,
                                   std::span<const std::uint8_t> datagram,
                                   std::int64_t receive_utc_ns, ReportLineSink& out) {
  const std::int64_t receive_utc_ms = FloorMs(receive_utc_ns);
  RecordLines records(*this, out);
  const DatagramSummary summary = decoder.Decode(exporter, datagram, receive_utc_ns, records);
  if (options_.view == ReportMode::Packet) {
    ReportPacket(exporter, datagram, receive_utc_ms, summary, out);
  } else if (WindowWrites(options_, summary.version)) {
    WindowLines lines(window_stamps_, times_.ToLocal(receive_utc_ms), line_, out);
    window_reporter_.Report(datagram, AddressText(exporter.address), ReportMode::Flow,
                            times_.ToLocal(receive_utc_ms), lines, window_memos_);
  } else if (ReadsV5Directly(options_, summary.version)) {
    if (options_.format == OutputFormat::kJson) {
      WriteV5Json(datagram, exporter, receive_utc_ns, out);
    } else {
      WriteV5Flows(datagram, receive_utc_ms, out);
    }
  }
  return summary;
}

// The lines the decoder's v5 records would give: one per complete record, up to the header's
// count, placed by the exporter's uptime.
void FlowReport::WriteV5Flows(std::span<const std::uint8_t> datagram, std::int64_t receive_utc_ms,
                              ReportLineSink& out) {
  const V5Records records = V5RecordsOf(datagram);
  for (std::size_t i = 0; i < records.count; ++i) {
    const FlowRecordFields record = ReadFlowRecordFields(datagram, i).value();
    const FlowSpan span = V5Span(records.header.SysUptime, record);
    char* at = times_.Put(flow_line_, flow_line_.Start(0), receive_utc_ms);
    at = flow_line_.Put(at, ",");
    at = times_.Put(flow_line_, at, receive_utc_ms - span.start.ms);
    at = flow_line_.Put(at, ",");
    at = times_.Put(flow_line_, at, receive_utc_ms - span.end.ms);
    at = flow_line_.Room(at, 1 + kEndpointsAndSizeMaxSize);
    *at++ = ',';
    out.WriteLine(flow_line_.Line(PutEndpointsAndSize(at, record)));
  }
}

// The JSON lines the decoder's v5 records would give, from the same fields pointed at each
// record's bytes in turn.
void FlowReport::WriteV5Json(std::span<const std::uint8_t> datagram,
                             const ExporterAddress& exporter, std::int64_t receive_utc_ns,
                             ReportLineSink& out) {
  const V5Records records = V5RecordsOf(datagram);
  if (records.count == 0) {
    return;
  }
  v5_context_.version = 5;
  v5_context_.exporter = exporter;
  v5_context_.domain = static_cast<std::uint32_t>(datagram[20] << 8 | datagram[21]);  // engine
  v5_context_.sys_uptime_ms = records.header.SysUptime;
  v5_context_.receive_utc_ns = receive_utc_ns;
  v5_record_.context = &v5_context_;
  if (!v5_layout_) {
    ReadV5Fields(datagram.subspan(RecordOffset(0), kRecordSize), v5_record_.fields);
    v5_layout_ = std::make_unique<RecordLayout>(v5_record_);
  }
  const std::string_view head = json_head_.For(v5_record_);
  for (std::size_t i = 0; i < records.count; ++i) {
    RepointV5Fields(datagram.subspan(RecordOffset(i), kRecordSize), v5_record_.fields);
    const FlowRecordFields record = ReadFlowRecordFields(datagram, i).value();
    out.WriteLine(json_lines_.Write(v5_record_, *v5_layout_, head,
                                    V5Span(records.header.SysUptime, record), times_));
  }
}

void FlowReport::ReportPacket(const ExporterAddress& exporter,
                              std::span<const std::uint8_t> datagram, std::int64_t receive_utc_ms,
                              const DatagramSummary& summary, ReportLineSink& out) {
  const std::optional<HeaderWords>& words = summary.header.words;
  if (!words) {
    return;  // the window writes no line for fewer than 4 bytes
  }
  const std::uint16_t version = summary.version;
  const std::uint64_t count = summary.sflow              ? summary.header_count.value_or(0)
                              : version == kIpfixVersion ? summary.records
                                                         : words->count;
  // The window's own lines know no sFlow: such a datagram gets this line in every format.
  if (!summary.sflow && WindowWrites(options_, version)) {
    WindowLines lines(window_stamps_, times_.ToLocal(receive_utc_ms), line_, out);
    window_reporter_.Report(datagram, AddressText(exporter.address), ReportMode::Packet,
                            times_.ToLocal(receive_utc_ms), lines, window_memos_);
    return;
  }
  line_.clear();
  if (options_.format == OutputFormat::kJson) {
    AppendJsonPacket(line_, receive_utc_ms, exporter, summary, count, times_);
  } else {
    AppendPacketLine(line_, receive_utc_ms, summary, count, exporter.address, times_);
  }
  out.WriteLine(line_);
}

}  // namespace netflow
