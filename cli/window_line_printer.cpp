/*
 * Prints the report lines of a datagram, each with the receive time in front. Print converts that
 * time to local time once, and a sink made for that one call puts it before every body the
 * reporter hands over, appending to the caller's buffer.
 */
#include "cli/window_line_printer.h"

#include <utility>

namespace cli {
namespace {

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

// Appends "<receive time>,<body><line end>" for every body the reporter makes.
class StampedLines final : public netflow::LogLineSink {
 public:
  StampedLines(const netflow::DateTimeFormat& format, netflow::LocalDateTime t,
               std::string_view line_end, std::string& out)
      : format_(format), t_(t), line_end_(line_end), out_(out) {}

  void AddLogLine(std::string_view text) override {
    format_.AppendTo(out_, t_);
    out_ += ',';
    out_ += text;
    out_ += line_end_;
  }

 private:
  // The format, line end and output are borrowed, so the sink must not outlive the Print call that
  // made it.
  const netflow::DateTimeFormat& format_;
  netflow::LocalDateTime t_;
  std::string_view line_end_;
  std::string& out_;
};

std::int64_t FloorMilliseconds(std::int64_t ns) {
  const std::int64_t ms = ns / kNanosecondsPerMillisecond;
  // Division truncates toward zero, so a negative remainder needs one less: -1 ns becomes -1 ms,
  // while -1,000,000 ns stays at -1 ms.
  return ns % kNanosecondsPerMillisecond < 0 ? ms - 1 : ms;
}

}  // namespace

WindowLinePrinter::WindowLinePrinter(netflow::ReportMode mode, netflow::DateTimeFormat format,
                                     std::string_view line_end)
    : mode_(mode), reporter_(std::move(format)), line_end_(line_end) {}

std::string WindowLinePrinter::HeaderLine() const {
  return std::string(netflow::HeaderLine(mode_)) + line_end_;
}

void WindowLinePrinter::Print(const ReceivedDatagram& datagram, std::string& out) {
  const netflow::LocalDateTime t = clock_.ToLocal(FloorMilliseconds(datagram.receive_time_ns));
  StampedLines sink(reporter_.format(), t, line_end_, out);
  reporter_.Report(datagram.bytes, datagram.peer, mode_, t, sink);
}

}  // namespace cli
