#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netflow/export_header.h"
#include "netflow/model/exporter_address.h"
#include "netflow/model/flow_record.h"
#include "netflow/v5/netflow_v5.h"
#include "netflow/v5/v5_record.h"
#include "text/line_sink.h"
#include "timetext/date_time.h"

namespace netflow {

enum class ReportMode { Packet, Flow };

inline constexpr std::string_view kPacketHeaderLine = "time,version,count,peer";
inline constexpr std::string_view kFlowHeaderLine = "time,start,end,source,destination,size";
std::string_view HeaderLine(ReportMode mode);

// "source,destination,size" of a v5 flow line into a buffer with room for
// kEndpointsAndSizeMaxSize characters; returns the end.
inline constexpr std::size_t kEndpointsAndSizeMaxSize = 21 + 1 + 21 + 1 + 10;
char* PutEndpointsAndSize(char* out, const FlowRecordFields& record);

// "<date-time text of now>,<text>": a report line body stamped.
std::string MakeLogLine(const DateTimeFormat& format, LocalDateTime now, std::string_view text);

// The window's lines of one datagram, from its one decode. Packet view: "version,count,peer" from
// the header's first two words, for a datagram of 4 bytes or more, whatever its version. Flow
// view: one line per record of a NetFlow v5 datagram whose count is 1 to 99, as the decoder hands
// them over. Each line is its stamp's date-time text, ",", and the body. Belongs to one thread.
class WindowLines final : public FlowRecordSink {
 public:
  WindowLines(DateTimeFormat format, ReportMode mode);
  WindowLines(const WindowLines&) = delete;
  WindowLines& operator=(const WindowLines&) = delete;

  // Starts the lines of a datagram handled at t, read once before any of them: they go to `out`,
  // each stamped with clock's time at the moment it is made (the window), or, with no clock, all
  // with t. clock and out must outlive the datagram's lines.
  void Begin(LocalDateTime t, LocalClock* clock, LineSink& out);

  // Packet view: the datagram's line. An error while it is made reaches the caller.
  void WritePacketLine(const ExportHeaderRead& header, const IpAddress& peer);

  bool WantsRecords(std::uint16_t version) const override {
    return mode_ == ReportMode::Flow && version == 5;
  }
  void OnFlowRecord(const FlowRecord&) override {}  // only v5 records give the window flow lines
  // Flow view: the record's line. An error while it is made ends the datagram's flow lines
  // quietly: the lines already made stay, the records after it give none. Takes every record.
  bool OnV5Record(const V5Record& record) override;

  const DateTimeFormat& format() const { return format_; }
  ReportMode mode() const { return mode_; }

 private:
  // "start,end,source,destination,size" of the record into body_, its start and end placed on the
  // local clock by their uptime offsets from t_. Throws std::out_of_range when either lies beyond
  // the range of date-times.
  void MakeFlowBody(const V5Record& record);
  void Write(std::string_view body);

  const DateTimeFormat format_;
  const ReportMode mode_;
  // The date-time texts of flow starts, ends and stamps, kept from one datagram to the next.
  DateTimeMemo starts_;
  DateTimeMemo ends_;
  DateTimeMemo stamps_;
  // The datagram's:
  LocalDateTime t_{};
  LocalClock* clock_ = nullptr;
  LineSink* out_ = nullptr;
  bool flows_failed_ = false;
  std::string stamp_;  // "<date-time>,"; made once per datagram without a clock
  std::string body_;
};

}  // namespace netflow
