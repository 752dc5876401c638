#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "netflow/flow_decoder.h"
#include "netflow/model/exporter_address.h"
#include "report/json_record.h"
#include "report/record_layout.h"
#include "report/report_lines.h"
#include "report/window_lines.h"
#include "text/line_buffer.h"
#include "text/line_sink.h"
#include "timetext/time_text.h"

namespace netflow {

enum class OutputFormat {
  kText,  // the window's lines
  kCsv,   // the window's columns with ISO 8601 date-times
  kJson,  // one object per line
};

// Which fields JSON flow lines carry.
enum class JsonFields {
  kDefault,  // every field, unknown ones read as numbers where they fit
  kAll,      // every field, nothing guessed: AppendJsonAllFields
};

struct ReportOptions {
  ReportMode view = ReportMode::Packet;
  OutputFormat format = OutputFormat::kText;
  TimeMode time = TimeMode::kLocale;  // CSV and JSON write kLocale as kIso
  JsonFields fields = JsonFields::kDefault;
  // Figures are fed from the summaries Report returns: their v5 export delay is worked out.
  bool export_delay = true;
};

// Decodes datagrams and writes the lines of one view in one format, from what the decoder hands
// over. NetFlow v5 in text comes from the window's own lines, so those are the window's byte for
// byte. Packet view counts: the header's count for v5 and v9; for IPFIX, which has none, the flow
// records decoded while handling the datagram. Holds a clock, so an instance belongs to one
// thread.
class FlowReport {
 public:
  FlowReport(ReportOptions options, DateTimeFormat locale_format);

  // Text and CSV begin with the window's header line; JSON has none.
  std::optional<std::string_view> HeaderLine() const;

  // Returns what the decoder found in the datagram.
  DatagramSummary Report(FlowDecoder& decoder, const ExporterAddress& exporter,
                         std::span<const std::uint8_t> datagram, std::int64_t receive_utc_ns,
                         LineSink& out);

 private:
  class RecordLines;

  void ReportPacket(const ExporterAddress& exporter, std::int64_t receive_utc_ms,
                    const DatagramSummary& summary, LineSink& out);

  ReportOptions options_;
  TimeText times_;
  WindowLines window_lines_;  // stamped with the receive time
  RecordLayouts layouts_;
  JsonRecordHead json_head_;
  JsonRecordWriter json_lines_;
  LineBuffer flow_line_;  // text and CSV flow lines
  std::string line_;
};

}  // namespace netflow
