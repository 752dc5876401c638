#include "report/flow_report.h"

#include <utility>

#include "netflow/model/flow_times.h"
#include "netflow/v5/netflow_v5.h"
#include "netflow/v5/v5_record.h"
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

// Text with the window's times: in other time modes the same columns carry the chosen date-time
// texts.
bool InWindowForm(const ReportOptions& options) {
  return options.format == OutputFormat::kText && options.time == TimeMode::kLocale;
}

// The window's lines are v5 flows and v5 and v9 packets in the window's form.
bool WindowWrites(const ReportOptions& options, std::uint16_t version) {
  if (!InWindowForm(options)) {
    return false;
  }
  return options.view == ReportMode::Flow ? version == 5 : version != kIpfixVersion;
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
  RecordLines(FlowReport& report, LineSink& out) : report_(report), out_(out) {}

  bool WantsRecords(std::uint16_t /*version*/) const override {
    return report_.options_.view == ReportMode::Flow;
  }
  bool WantsExportDelay() const override { return report_.options_.export_delay; }

  void OnFlowRecord(const FlowRecord& record) override {
    if (!WantsRecords(record.context->version)) {
      return;  // packet view: v9 and IPFIX records are decoded all the same, for their templates
    }
    const ReportOptions& options = report_.options_;
    if (options.format == OutputFormat::kJson && options.fields == JsonFields::kAll) {
      std::string& line = report_.line_;
      line.clear();
      AppendJsonAllFields(line, record, report_.json_head_.For(record), report_.times_);
      out_.Push(line);
      return;
    }
    const RecordLayout& layout = report_.layouts_.For(record);
    if (options.format == OutputFormat::kJson) {
      out_.Push(report_.json_lines_.Write(record, layout, report_.json_head_.For(record),
                                          SpanOfFlow(record, &layout), report_.times_));
      return;
    }
    LineBuffer& line = report_.flow_line_;
    out_.Push(line.Line(PutFlowLine(line, LineFieldsOf(record, &layout),
                                    FloorMs(record.context->receive_utc_ns), report_.times_)));
  }

  // v5 lines come from the record's typed fields: its general field list would cost more than
  // writing the line, and JSON needs the list only for the members' keys.
  bool OnV5Record(const V5Record& record) override {
    const ReportOptions& options = report_.options_;
    if (WindowWrites(options, 5)) {
      report_.window_lines_.OnV5Record(record);
    } else if (options.format == OutputFormat::kJson) {
      WriteJson(record);
    } else {
      WriteText(record);
    }
    return true;
  }

 private:
  // Every v5 field is a named element of a fixed kind, so the default JSON line already holds
  // every field as --fields all writes it: one writer serves both.
  void WriteJson(const V5Record& record) {
    const FlowRecord& general = record.General();
    const RecordLayout& layout = report_.layouts_.For(general);
    if (!general.same_fields_as_last || v5_head_.empty()) {
      v5_head_ = report_.json_head_.For(general);  // the datagram's records share their head
    }
    out_.Push(report_.json_lines_.Write(general, layout, v5_head_,
                                        V5Span(record.Context().sys_uptime_ms, record.LineFields()),
                                        report_.times_));
  }

  void WriteText(const V5Record& record) {
    const FlowRecordFields fields = record.LineFields();
    const FlowSpan span = V5Span(record.Context().sys_uptime_ms, fields);
    const std::int64_t receive_utc_ms = FloorMs(record.Context().receive_utc_ns);
    TimeText& times = report_.times_;
    LineBuffer& line = report_.flow_line_;
    char* at = times.Put(line, line.Start(0), receive_utc_ms);
    at = line.Put(at, ",");
    at = times.Put(line, at, receive_utc_ms - span.start.ms);
    at = line.Put(at, ",");
    at = times.Put(line, at, receive_utc_ms - span.end.ms);
    at = line.Room(at, 1 + kEndpointsAndSizeMaxSize);
    *at++ = ',';
    out_.Push(line.Line(PutEndpointsAndSize(at, fields)));
  }

  FlowReport& report_;
  LineSink& out_;
  std::string_view v5_head_;  // json_head_'s text for this datagram's v5 records
};

FlowReport::FlowReport(ReportOptions options, DateTimeFormat locale_format)
    : options_(options),
      times_(EffectiveTimeMode(options), locale_format),
      window_lines_(std::move(locale_format), options.view) {}

std::optional<std::string_view> FlowReport::HeaderLine() const {
  if (options_.format == OutputFormat::kJson) {
    return std::nullopt;
  }
  return netflow::HeaderLine(options_.view);
}

DatagramSummary FlowReport::Report(FlowDecoder& decoder, const ExporterAddress& exporter,
                                   std::span<const std::uint8_t> datagram,
                                   std::int64_t receive_utc_ns, LineSink& out) {
  const std::int64_t receive_utc_ms = FloorMs(receive_utc_ns);
  if (InWindowForm(options_)) {
    // Stamped with the receive time, as their flows are placed by it.
    window_lines_.Begin(times_.ToLocal(receive_utc_ms), nullptr, out);
  }
  RecordLines records(*this, out);
  const DatagramSummary summary = decoder.Decode(exporter, datagram, receive_utc_ns, records);
  if (options_.view == ReportMode::Packet) {
    ReportPacket(exporter, receive_utc_ms, summary, out);
  }
  return summary;
}

void FlowReport::ReportPacket(const ExporterAddress& exporter, std::int64_t receive_utc_ms,
                              const DatagramSummary& summary, LineSink& out) {
  const std::optional<HeaderWords>& words = summary.header.words;
  if (!words) {
    return;  // the window writes no line for fewer than 4 bytes
  }
  // The window's own lines know no sFlow: such a datagram gets this line in every format.
  if (!summary.sflow && WindowWrites(options_, summary.version)) {
    window_lines_.WritePacketLine(summary.header, exporter.address);
    return;
  }
  const std::uint64_t count = summary.sflow                      ? summary.header_count.value_or(0)
                              : summary.version == kIpfixVersion ? summary.records
                                                                 : words->count;
  line_.clear();
  if (options_.format == OutputFormat::kJson) {
    AppendJsonPacket(line_, receive_utc_ms, exporter, summary, count, times_);
  } else {
    AppendPacketLine(line_, receive_utc_ms, summary, count, exporter.address, times_);
  }
  out.Push(line_);
}

}  // namespace netflow
