#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "report/window_lines.h"
#include "timetext/date_time.h"
#include "timetext/date_time_memo.h"

namespace netflow {

// Where report line bodies go. An implementation stamps each body with the current local
// date-time (see MakeLogLine) and delivers the line.
class LogLineSink {
 public:
  virtual ~LogLineSink() = default;
  virtual void AddLogLine(std::string_view text) = 0;
};

// Turns one received datagram into report line bodies. Stateless between datagrams; const, so one
// instance may serve any thread.
class DatagramReporter {
 public:
  explicit DatagramReporter(DateTimeFormat format) : format_(std::move(format)) {}

  // Packet view: one line "version,count,peer" for a datagram of 4 bytes or more. Flow view: one
  // line per complete record of a version 5 datagram with count 1..99, at most count of them.
  // t is the handling time, read once before any line is made.
  // An error while flow lines are made ends that datagram's report quietly, keeping the lines
  // already made; an error while the packet line is made reaches the caller.
  void Report(std::span<const std::uint8_t> datagram, std::string_view peer, ReportMode mode,
              LocalDateTime t, LogLineSink& sink) const;
  // The same, with the calling thread's memos of this reporter's format.
  void Report(std::span<const std::uint8_t> datagram, std::string_view peer, ReportMode mode,
              LocalDateTime t, LogLineSink& sink, FlowTimeMemos& memos) const;

  const DateTimeFormat& format() const { return format_; }

 private:
  void ReportPacket(std::span<const std::uint8_t> datagram, std::string_view peer,
                    LogLineSink& sink) const;
  void ReportFlows(std::span<const std::uint8_t> datagram, LocalDateTime t, LogLineSink& sink,
                   FlowTimeMemos& memos) const;

  DateTimeFormat format_;
};

}  // namespace netflow
